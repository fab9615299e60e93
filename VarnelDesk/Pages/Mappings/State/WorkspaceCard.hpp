#pragma once

#include "Engine/MappingRow.hpp"

#include <QString>

#include <optional>

// One application card of the Mappings grid, as the page derives it; identified by its scope.
struct WorkspaceCard {
    MappingScope scope;
    QString title;
    // Where the application is installed, when it was found; drives the icon.
    std::optional<QString> location;
    int count = 0;   // rows in the scope
    int enabled = 0; // of those, the switched-on ones
    bool favorite = false;
    // A short warning for the card, such as "Application unavailable".
    std::optional<QString> attention;

    bool operator==(const WorkspaceCard&) const = default;
};

// "1 mapping · 1 enabled", "4 mappings · 3 enabled".
QString mappingCountsLine(int count, int enabled);
// "1 sequence · 0 enabled", "3 sequences · 2 enabled".
QString sequenceCountsLine(int count, int enabled);
