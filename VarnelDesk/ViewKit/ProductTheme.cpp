#include "ViewKit/ProductTheme.hpp"

#include "ViewKit/ProductPalette.hpp"

#include "Platform/DBus/SessionBus.hpp"
#include "Platform/KeyValueStore.hpp"
#include "Platform/Platform.hpp"

#include <QApplication>
#include <QToolTip>
#include <QWidget>

ProductTheme& ProductTheme::shared() {
    static auto* theme = new ProductTheme; // lives as long as the application
    return *theme;
}

ProductTheme::ProductTheme() : m_desktopPaletteIsDark(ProductPalette::isDark(QGuiApplication::palette())) {
    m_dark = m_desktopPaletteIsDark;
}

std::optional<QString> ProductTheme::setAppearance(ProductAppearance appearance) {
    const auto failure = storeAppearance(platform().keyValueStore(), appearance);
    const bool changed = appearance != m_appearance;
    m_appearance = appearance;
    apply();
    if (changed)
        emit appearanceChanged(appearance);
    return failure;
}

void ProductTheme::loadStoredAppearance() {
    const ProductAppearance stored = storedAppearance(platform().keyValueStore());
    const bool changed = stored != m_appearance;
    m_appearance = stored;
    apply();
    if (changed)
        emit appearanceChanged(stored);
}

void ProductTheme::setDesktopScheme(ColorScheme scheme) {
    if (scheme == m_desktopScheme)
        return;
    m_desktopScheme = scheme;
    if (m_appearance == ProductAppearance::system)
        apply();
    emit desktopSchemeChanged();
}

bool ProductTheme::desktopIsDark() const {
    return m_desktopScheme == ColorScheme::noPreference ? m_desktopPaletteIsDark : m_desktopScheme == ColorScheme::dark;
}

void ProductTheme::followDesktop() {
    if (m_portal)
        return;
    const auto bus = SessionBus::ifPresent();
    if (!bus)
        return;
    m_portal = new DesktopAppearance(*bus, this);
    connect(m_portal, &DesktopAppearance::colorSchemeChanged, this, &ProductTheme::setDesktopScheme);
}

bool ProductTheme::isDark() const {
    return m_dark;
}

QPalette ProductTheme::windowPalette() const {
    return ProductPalette::palette(m_dark);
}

void ProductTheme::apply() {
    bool dark = m_appearance == ProductAppearance::dark;
    if (m_appearance == ProductAppearance::system)
        dark = desktopIsDark();
    const bool changed = dark != m_dark;
    if (!changed && m_applied)
        return;
    m_dark = dark;
    m_applied = true;
    const QPalette palette = ProductPalette::palette(dark);
    // Tooltips keep a palette of their own.
    QToolTip::setPalette(palette);
    QApplication::setPalette(palette);
    // Qt tells windows of a new application palette only from a running event loop; these follow it now, with
    // everything they hold.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!window->testAttribute(Qt::WA_SetPalette))
            window->setPalette(QPalette());
    if (changed)
        emit schemeChanged(dark);
}
