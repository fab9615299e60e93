#pragma once

#include "Executors/MenuReader.hpp"
#include "Pages/Builder/State/MenuPathNode.hpp"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The menu item picker's rows: while a query is typed, the matching items with their full paths; otherwise the
// menu tree, opened where the user opened it. The chosen path lives with the host.
class MenuBrowserState {
public:
    static inline const QString separator = QStringLiteral(" → ");

    // One row: a branch to open or close, or an item to choose.
    struct Row {
        enum class Kind { branch, item };
        Kind kind = Kind::item;
        QStringList path;
        QString title;
        bool expanded = false;                        // branch
        std::optional<MenuAutomation::Choice> choice; // item; none when no choice has this path
        bool showPath = false;                        // item, in search results
        bool chosen = false;                          // item: the host's selection equals its path
        bool enabled() const { return !choice || choice->enabled; }
        // "File → Save": the accessible name of an item.
        QString joinedPath() const { return path.join(separator); }
        bool operator==(const Row&) const = default;
    };

    explicit MenuBrowserState(QList<MenuAutomation::Choice> choices = {});

    const QList<MenuAutomation::Choice>& choices() const { return m_choices; }
    void setChoices(QList<MenuAutomation::Choice> choices) { m_choices = std::move(choices); }
    const QString& query() const { return m_query; }
    void setQuery(const QString& query) { m_query = query; }
    bool isExpanded(const QStringList& path) const { return m_expanded.contains(path); }
    void toggle(const QStringList& path);
    // Opens every menu above the item at `path`, so a choice made earlier shows where it stands.
    void reveal(const QStringList& path);

    // Search results while the query holds more than white space, else the tree; `selection` marks the chosen row.
    QList<Row> rows(const QStringList& selection) const;
    // True while the rows are search results and none matched: "No matching menu items".
    bool noMatches(const QStringList& selection) const;
    // The chosen path joined with arrows, or "Choose a menu item".
    static QString summary(const QStringList& selection);
    static QString summaryAccessibleName(const QStringList& selection);

private:
    void appendTree(const MenuPathNode& node, const QStringList& selection, QList<Row>& rows) const;
    std::optional<MenuAutomation::Choice> choiceAt(const QStringList& path) const;

    QList<MenuAutomation::Choice> m_choices;
    QString m_query;
    QSet<QStringList> m_expanded;
};
