#include "screens/Screens.hpp"

#include "Pages/Settings/ProductSettings.hpp"
#include "Platform/Portal/PortalKeyInjector.hpp"
#include "Shell/MainWindow.hpp"
#include "support/RunTask.hpp"

#include <QScrollArea>
#include <QScrollBar>

namespace {

// The page scrolled to its end, with a refused port under its field and an autostart entry that could not be added.
std::unique_ptr<QWidget> settingsWithErrors(ScreenContext& context) {
    context.desktop().autostart().setEnableFailure(
        QStringLiteral("Could not add the autostart entry ~/.config/autostart/quorvel.desktop: Permission denied."));
    auto window = context.mainWindow(ProductSection::settings);
    auto* page = window->findChild<ProductSettings*>();
    // Showing the page reads the port again, so the refused text is typed once it is shown.
    window->resize(MainWindow::defaultSize);
    window->show();
    drainMainThread();
    page->state().setPortText(QStringLiteral("70000"));
    page->state().applyPort();
    page->state().changeLogin(true);
    if (auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("settingsScroll")))
        QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll,
                         [scroll](int, int maximum) { scroll->verticalScrollBar()->setValue(maximum); });
    return window;
}

// Keys on GNOME on Wayland, as the desktop's keyboard reports them: what the consent stands at, what keys need, and why
// they cannot go meanwhile.
struct GnomeKeyboard {
    KeyboardConsent consent;
    bool keysGo;
    bool accessibility;
    QString reason;
};

std::unique_ptr<QWidget> gnomeSettings(ScreenContext& context, const GnomeKeyboard& keyboard) {
    using State = PortalRemoteDesktop::State;
    auto& keys = context.desktop().syntheticKeyboard();
    const bool portal = keyboard.consent != KeyboardConsent::none;
    keys.setMayPostEvents(keyboard.keysGo);
    keys.setConsent(keyboard.consent);
    const bool canAsk = keyboard.consent == KeyboardConsent::off || keyboard.consent == KeyboardConsent::refused;
    keys.setAccess(canAsk, portal ? std::optional(PortalKeyInjector::needsFor(false)) : std::nullopt,
                   keyboard.reason.isEmpty() ? PortalKeyInjector::reasonFor(State::unavailable, false).value()
                                             : keyboard.reason);
    context.desktop().accessibility().setEnabled(keyboard.accessibility);
    auto window = context.mainWindow(ProductSection::settings);
    auto* page = window->findChild<ProductSettings*>();
    // The Permissions card in view, as a user scrolls to it.
    auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
    auto* card = page->findChild<QWidget*>(QStringLiteral("permissionsCard"));
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll,
                     [scroll, card] { scroll->ensureWidgetVisible(card, 0, 0); });
    return window;
}

std::vector<ScreenShot> settingsShots() {
    using State = PortalRemoteDesktop::State;
    const QString off = PortalKeyInjector::reasonFor(State::off, false).value();
    const QString frontUnknown = QStringLiteral(
        "Quorvel cannot tell which application is in front: turn on Accessibility in Settings \u2192 Permissions.");
    const auto shot = [](std::string name, GnomeKeyboard keyboard) {
        return ScreenShot{std::move(name), MainWindow::defaultSize,
                          [keyboard](ScreenContext& context) { return gnomeSettings(context, keyboard); }};
    };
    return {
        {"settings-errors", MainWindow::defaultSize, settingsWithErrors},
        shot("settings-gnome-keyboard-off", {KeyboardConsent::off, false, true, off}),
        shot("settings-gnome-keyboard-asking",
             {KeyboardConsent::asking, false, true, PortalKeyInjector::reasonFor(State::asking, false).value()}),
        shot("settings-gnome-keyboard-refused",
             {KeyboardConsent::refused, false, true, PortalKeyInjector::reasonFor(State::refused, false).value()}),
        shot("settings-gnome-keyboard-on", {KeyboardConsent::given, true, true, {}}),
        shot("settings-gnome-front-unknown", {KeyboardConsent::given, false, false, frontUnknown}),
        shot("settings-gnome-keyboard-unavailable", {KeyboardConsent::none, false, true, {}}),
    };
}

} // namespace

QUORVEL_SCREENS(Settings, settingsShots());
