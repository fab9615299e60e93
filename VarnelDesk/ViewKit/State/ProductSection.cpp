#include "ViewKit/State/ProductSection.hpp"

QString title(ProductSection section) {
    switch (section) {
    case ProductSection::overview:
        return QStringLiteral("Overview");
    case ProductSection::mappings:
        return QStringLiteral("Mappings");
    case ProductSection::activity:
        return QStringLiteral("Activity");
    case ProductSection::settings:
        return QStringLiteral("Settings");
    }
    return {};
}

std::optional<ProductSection> productSectionFromTitle(const QString& text) {
    for (ProductSection section : allProductSections)
        if (title(section) == text)
            return section;
    return std::nullopt;
}

QString symbolName(ProductSection section) {
    switch (section) {
    case ProductSection::overview:
        return QStringLiteral("view-grid");
    case ProductSection::mappings:
        return QStringLiteral("network-transmit-receive");
    case ProductSection::activity:
        return QStringLiteral("utilities-system-monitor");
    case ProductSection::settings:
        return QStringLiteral("preferences-system");
    }
    return {};
}
