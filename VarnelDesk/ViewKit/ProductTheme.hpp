#pragma once

#include "ViewKit/State/ProductAppearance.hpp"

#include "Platform/Portal/DesktopAppearance.hpp"

#include <QObject>
#include <QPalette>

#include <optional>

// Applies the user's appearance to the whole application, live: our light or dark palette becomes the application's
// own, so every window, dialog, menu (the tray's too), drop-down list and tooltip is drawn in it, whoever parents it.
// System follows the desktop's choice as the settings portal tells it, and the desktop's own palette where no portal
// has a preference. Main thread.
class ProductTheme final : public QObject {
    Q_OBJECT

public:
    using ColorScheme = DesktopAppearance::ColorScheme;

    static ProductTheme& shared();

    ProductAppearance appearance() const { return m_appearance; }
    // Stores the choice in the user defaults and applies it at once; answers why it could not be stored, or
    // nothing. The windows change even when storing fails.
    std::optional<QString> setAppearance(ProductAppearance appearance);
    // Reads the stored choice (at start-up) and applies it.
    void loadStoredAppearance();

    // What the desktop prefers; System follows it. The portal on the session bus drives it from the first call of
    // followDesktop().
    void setDesktopScheme(ColorScheme scheme);
    ColorScheme desktopScheme() const { return m_desktopScheme; }
    // Follows the settings portal on the user's session bus from now on.
    void followDesktop();

    // True when the desktop itself is dark (its panels and the tray), whatever the windows' appearance.
    bool desktopIsDark() const;
    // True when the windows are drawn dark.
    bool isDark() const;
    QPalette windowPalette() const;

signals:
    void appearanceChanged(ProductAppearance appearance);
    void schemeChanged(bool dark);
    void desktopSchemeChanged();

private:
    ProductTheme();
    void apply();

    ProductAppearance m_appearance = ProductAppearance::system;
    ColorScheme m_desktopScheme = ColorScheme::noPreference;
    // The desktop's own palette, as Qt found it before ours replaced it.
    bool m_desktopPaletteIsDark = false;
    bool m_dark = false;
    bool m_applied = false;
    DesktopAppearance* m_portal = nullptr;
};
