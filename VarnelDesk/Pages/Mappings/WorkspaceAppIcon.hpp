#pragma once

#include "Engine/MappingRow.hpp"

#include <QWidget>

#include <optional>

class AppIcon;
class SymbolTile;

// A card's icon: the installed application's own icon, else the scope's symbol in violet on a violet-washed square.
class WorkspaceAppIcon final : public QWidget {
    Q_OBJECT

public:
    WorkspaceAppIcon(std::optional<QString> location, const MappingScope& scope, int size, QWidget* parent = nullptr);

    void setCard(std::optional<QString> location, const MappingScope& scope);
    // "bolt", "terminal", "list.number" or "app".
    static QString symbol(const MappingScope& scope);

private:
    AppIcon* m_icon;
    SymbolTile* m_tile;
};
