#include "Pages/Builder/State/MenuPathNode.hpp"

#include <algorithm>

QList<MenuPathNode> MenuPathNode::tree(const QList<QStringList>& paths) {
    MenuPathNode root;
    for (const auto& path : paths) {
        if (!path.isEmpty())
            root.insert(path);
    }
    return root.children;
}

void MenuPathNode::insert(QStringList remaining) {
    MenuPathNode* node = this;
    for (const auto& component : remaining) {
        auto found = std::find_if(node->children.begin(), node->children.end(),
                                  [&](const MenuPathNode& child) { return child.path.last() == component; });
        if (found == node->children.end()) {
            node->children.append(MenuPathNode{node->path + QStringList{component}, false, {}});
            found = node->children.end() - 1;
        }
        node = &*found;
    }
    node->selectable = true;
}
