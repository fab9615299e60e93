#include "Pages/Builder/State/MenuBrowserState.hpp"

#include "VarnelCore/Text.hpp"

MenuBrowserState::MenuBrowserState(QList<MenuAutomation::Choice> choices) : m_choices(std::move(choices)) {}

void MenuBrowserState::toggle(const QStringList& path) {
    if (!m_expanded.remove(path))
        m_expanded.insert(path);
}

void MenuBrowserState::reveal(const QStringList& path) {
    for (qsizetype length = 1; length < path.size(); ++length)
        m_expanded.insert(path.first(length));
}

std::optional<MenuAutomation::Choice> MenuBrowserState::choiceAt(const QStringList& path) const {
    for (const auto& choice : m_choices) {
        if (choice.path == path)
            return choice;
    }
    return std::nullopt;
}

QList<MenuBrowserState::Row> MenuBrowserState::rows(const QStringList& selection) const {
    QList<Row> result;
    const QString trimmed = Text::trimmed(m_query);
    if (!trimmed.isEmpty()) {
        for (const auto& choice : m_choices) {
            if (choice.path.isEmpty() || !Text::containsEveryWord(choice.path.join(separator), trimmed))
                continue;
            result.append(
                Row{Row::Kind::item, choice.path, choice.path.last(), false, choice, true, choice.path == selection});
        }
        return result;
    }
    QList<QStringList> paths;
    for (const auto& choice : m_choices)
        paths.append(choice.path);
    for (const auto& node : MenuPathNode::tree(paths))
        appendTree(node, selection, result);
    return result;
}

void MenuBrowserState::appendTree(const MenuPathNode& node, const QStringList& selection, QList<Row>& rows) const {
    const auto item = [&] {
        return Row{Row::Kind::item,     node.path, node.path.last(),      false,
                   choiceAt(node.path), false,     node.path == selection};
    };
    if (node.children.isEmpty()) {
        rows.append(item());
        return;
    }
    const bool open = isExpanded(node.path);
    rows.append(Row{Row::Kind::branch, node.path, node.path.last(), open, std::nullopt, false, false});
    if (!open)
        return;
    if (node.selectable)
        rows.append(item());
    for (const auto& child : node.children)
        appendTree(child, selection, rows);
}

bool MenuBrowserState::noMatches(const QStringList& selection) const {
    return !Text::trimmed(m_query).isEmpty() && rows(selection).isEmpty();
}

QString MenuBrowserState::summary(const QStringList& selection) {
    return selection.isEmpty() ? QStringLiteral("Choose a menu item") : selection.join(separator);
}

QString MenuBrowserState::summaryAccessibleName(const QStringList& selection) {
    return selection.isEmpty() ? QStringLiteral("No menu item selected")
                               : QStringLiteral("Selected menu item: ") + selection.join(separator);
}
