#include "ViewKit/ProductTheme.hpp"

#include "ViewKit/ProductPalette.hpp"

#include "Platform/Platform.hpp"
#include "Platform/UserDefaults.hpp"

#include <QApplication>
#include <QEvent>

ProductTheme& ProductTheme::shared() {
    static auto* theme = new ProductTheme; // lives as long as the application
    return *theme;
}

ProductTheme::ProductTheme() {
    m_dark = ProductPalette::isDark(QGuiApplication::palette());
    qApp->installEventFilter(this);
}

std::optional<QString> ProductTheme::setAppearance(ProductAppearance appearance) {
    const auto failure = storeAppearance(platform().userDefaults(), appearance);
    const bool changed = appearance != m_appearance;
    m_appearance = appearance;
    apply();
    if (changed)
        emit appearanceChanged(appearance);
    return failure;
}

void ProductTheme::loadStoredAppearance() {
    const ProductAppearance stored = storedAppearance(platform().userDefaults());
    const bool changed = stored != m_appearance;
    m_appearance = stored;
    apply();
    if (changed)
        emit appearanceChanged(stored);
}

void ProductTheme::addWindow(QWidget* window) {
    // Dialogs the window parents take its palette too.
    window->setAttribute(Qt::WA_WindowPropagation);
    m_windows.removeAll(nullptr);
    if (!m_windows.contains(window))
        m_windows.append(window);
    applyTo(window);
}

bool ProductTheme::isDark() const {
    return m_dark;
}

QPalette ProductTheme::windowPalette() const {
    return ProductPalette::palette(m_dark);
}

bool ProductTheme::eventFilter(QObject* watched, QEvent* event) {
    // The desktop's scheme changed: System follows it.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange &&
        m_appearance == ProductAppearance::system)
        apply();
    return QObject::eventFilter(watched, event);
}

void ProductTheme::apply() {
    bool dark = m_appearance == ProductAppearance::dark;
    if (m_appearance == ProductAppearance::system)
        dark = ProductPalette::isDark(QGuiApplication::palette());
    const bool changed = dark != m_dark;
    m_dark = dark;
    m_windows.removeAll(nullptr);
    for (const auto& window : m_windows)
        applyTo(window);
    if (changed)
        emit schemeChanged(dark);
}

void ProductTheme::applyTo(QWidget* window) const {
    window->setPalette(ProductPalette::palette(m_dark));
}
