/*
 * Stacks two widgets of the same size, the application's icon and a symbol tile, and shows one of
 * them depending on whether a location is given. The constructor starts without a location and
 * hands the real values to setCard, which chooses between them.
 */
#include "Pages/Mappings/WorkspaceAppIcon.hpp"

#include "Pages/Builder/AppIcon.hpp"
#include "Pages/Mappings/MappingSymbol.hpp"
#include "ViewKit/ProductHeading.hpp"

#include <QStackedLayout>

WorkspaceAppIcon::WorkspaceAppIcon(std::optional<QString> location, const MappingScope& scope, int size,
                                   QWidget* parent)
    : QWidget(parent), m_icon(new AppIcon(std::nullopt, size, this)),
      m_tile(new SymbolTile(MappingSymbol::themeName(symbol(scope)), size, size / 2, 9, this)) {
    setFixedSize(size, size);
    auto* layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_icon);
    layout->addWidget(m_tile);
    setCard(std::move(location), scope);
}

QString WorkspaceAppIcon::symbol(const MappingScope& scope) {
    // There is no default case, so a compiler can point out a kind that was forgotten; application
    // leaves the switch for the shared return.
    switch (scope.kind()) {
    case MappingScope::Kind::general:
        return QStringLiteral("bolt");
    case MappingScope::Kind::scripts:
        return QStringLiteral("terminal");
    case MappingScope::Kind::sequences:
        return QStringLiteral("list.number");
    case MappingScope::Kind::application:
        break;
    }
    return QStringLiteral("app");
}

void WorkspaceAppIcon::setCard(std::optional<QString> location, const MappingScope& scope) {
    // The cast holds because the constructor installs a QStackedLayout before its own call to
    // setCard.
    auto* layout = static_cast<QStackedLayout*>(this->layout());
    m_tile->setSymbol(MappingSymbol::themeName(symbol(scope)));
    m_tile->setProperty("symbolName", symbol(scope));
    if (location) {
        m_icon->setLocation(std::move(location));
        layout->setCurrentWidget(m_icon);
    } else {
        m_icon->setLocation(std::nullopt);
        layout->setCurrentWidget(m_tile);
    }
}
