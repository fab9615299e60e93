#pragma once

#include <QList>
#include <QStringList>

// One node of a menu tree built from menu item paths: its full path (its identity), whether an item ends exactly
// here, and its submenu entries in the order they first occur.
struct MenuPathNode {
    QStringList path;
    bool selectable = false;
    QList<MenuPathNode> children;

    // The top-level nodes of the paths, in order; empty paths are skipped.
    static QList<MenuPathNode> tree(const QList<QStringList>& paths);
    // Adds the remaining components of one path below this node.
    void insert(QStringList remaining);

    bool operator==(const MenuPathNode&) const = default;
};
