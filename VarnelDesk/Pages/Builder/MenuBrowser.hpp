#pragma once

#include "Pages/Builder/State/MenuBrowserState.hpp"

#include <QWidget>

class QLineEdit;
class QVBoxLayout;
class ProductLabel;
class RovingFocus;

// Picks the menu item a guided menu action presses: a search field over a fixed-height list showing the menu tree,
// or the matching items while a search is typed, and a line naming the chosen item. The list is one Tab stop, its rows
// walked with the arrow keys. Menu titles come from another application and are always shown as plain text.
class MenuBrowser : public QWidget {
    Q_OBJECT

public:
    explicit MenuBrowser(QWidget* parent = nullptr);

    void setChoices(const QList<MenuAutomation::Choice>& choices);
    void setSelection(const QStringList& selection);
    const QStringList& selection() const { return m_selection; }
    const MenuBrowserState& state() const { return m_state; }
    // Where the focus goes once the items are read.
    QWidget* searchField() const;

signals:
    void pathChosen(const QStringList& path);

private:
    void rebuild();

    MenuBrowserState m_state;
    QStringList m_selection;
    QLineEdit* m_search;
    QWidget* m_list;
    QVBoxLayout* m_rows;
    ProductLabel* m_summary;
    RovingFocus* m_focus;
};
