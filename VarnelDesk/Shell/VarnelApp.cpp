#include "Shell/VarnelApp.hpp"

#include "Pages/Overview/State/StartupNotice.hpp"
#include "Shell/AboutVarnel.hpp"
#include "Shell/MainWindow.hpp"
#include "Shell/QuickControls.hpp"
#include "Shell/State/QuickControlsState.hpp"
#include "Shell/State/ReceiverMenuIcon.hpp"
#include "Shell/VarnelChangelogView.hpp"

#include "ViewKit/ProductBrand.hpp"
#include "ViewKit/ProductHeading.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductTheme.hpp"

#include "Platform/Permissions/ProductPermissions.hpp"
#include "Shell/LaunchFeedback.hpp"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

VarnelApp::VarnelApp() : VarnelApp(VarnelLaunchDelegate::Options()) {}

VarnelApp::VarnelApp(VarnelLaunchDelegate::Options options, QObject* parent)
    : QObject(parent), m_delegate(std::make_unique<VarnelLaunchDelegate>(std::move(options))),
      m_windows(std::make_unique<WindowRegistry>()) {
    m_windows->add(mainWindowID, [this] { return makeMainWindow(); });
    m_windows->add(aboutWindowID, [this] { return makeAboutWindow(); });
    m_windows->add(changelogWindowID, [this] { return makeChangelogWindow(); });

    QuickControls::Commands commands;
    commands.openQuorvel = [this] { openQuorvel(); };
    commands.quit = [this] { model().quit(); };
    m_quickControls = std::make_unique<QuickControls>(model(), commands);
    m_receiverIcon = new ReceiverMenuIcon(model(), this);
    connect(m_receiverIcon, &ReceiverMenuIcon::statusChanged, this, &VarnelApp::updateTrayIcon);
    connect(&model(), &VarnelModel::listenerChanged, this, &VarnelApp::updateTrayIcon);
    connect(&ProductTheme::shared(), &ProductTheme::desktopSchemeChanged, this, &VarnelApp::updateTrayIcon);
}

VarnelApp::~VarnelApp() {
    // The windows report to the delegate as they go.
    m_windows.reset();
    delete m_tray;
    m_quickControls.reset();
}

void VarnelApp::launch(bool showMainWindow, std::chrono::milliseconds waitForTray) {
    ProductTheme::shared().loadStoredAppearance();
    makeTrayIcon();
    if (showMainWindow)
        m_windows->open(mainWindowID);
    m_delegate->applicationDidFinishLaunching();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QTimer::singleShot(waitForTray, this, &VarnelApp::showMainWindowWithoutTray);
}

void VarnelApp::makeTrayIcon() {
    m_tray = new QSystemTrayIcon;
    m_tray->setContextMenu(m_quickControls.get());
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            reopen();
    });
    updateTrayIcon();
    m_tray->show();
}

void VarnelApp::showMainWindowWithoutTray() {
    // With no tray to hold the icon, a closed main window could only come back through a second start.
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !m_delegate->policy().lifecycle().windowOpen)
        m_windows->open(mainWindowID);
}

MainWindow* VarnelApp::mainWindow() const {
    return qobject_cast<MainWindow*>(m_windows->window(mainWindowID));
}

void VarnelApp::openQuorvel() {
    m_delegate->policy().openFromMenuBar([this] { m_windows->open(mainWindowID); });
}

void VarnelApp::openForLaunch(const LaunchActivation& launch) {
    LaunchFeedback::raise(launch, [this]() -> QWidget* {
        openQuorvel();
        return mainWindow();
    });
}

void VarnelApp::reopen() {
    if (m_delegate->policy().applicationShouldHandleReopen())
        m_windows->open(mainWindowID);
}

void VarnelApp::attach(const std::shared_ptr<MainWindowHandle>& window) {
    m_delegate->policy().attach(window);
}

void VarnelApp::detach(const std::shared_ptr<MainWindowHandle>& window) {
    m_delegate->policy().detach(window);
}

void VarnelApp::closingMainWindow(const MainWindowHandle* window) {
    m_delegate->policy().closingMainWindow(window);
}

void VarnelApp::windowBecameKey(const MainWindowHandle* window) {
    m_delegate->policy().windowBecameKey(window);
}

void VarnelApp::windowVisibilityChanged(const MainWindowHandle* window) {
    m_delegate->policy().windowVisibilityChanged(window);
}

QWidget* VarnelApp::makeMainWindow() {
    ApplicationCommands commands;
    commands.about = [this] { m_windows->open(aboutWindowID); };
    commands.quit = [this] { model().quit(); };
    commands.openWindow = [this](const QString& identifier) { m_windows->open(identifier); };
    auto* window = new MainWindow(model(), ProductPermissions::shared(), this, commands);
    // Once per run, over the first main window: what of the stored show was not loaded at the start.
    if (const auto notice = StartupNotice::of(model().notLoadedAtStart()); notice && !m_startupNoticeTold) {
        m_startupNoticeTold = true;
        QTimer::singleShot(0, window, [window, notice = *notice] { window->showStartupNotice(notice); });
    }
    return window;
}

QWidget* VarnelApp::makeAboutWindow() {
    auto* about = new AboutVarnel([this](const QString& identifier) { m_windows->open(identifier); });
    about->resize(440, 330);
    return about;
}

QWidget* VarnelApp::makeChangelogWindow() {
    auto* changelog = new VarnelChangelogView;
    changelog->resize(650, 570);
    return changelog;
}

void VarnelApp::updateTrayIcon() {
    if (!m_tray)
        return;
    // The tray follows the desktop's scheme, not the windows' appearance.
    const bool dark = ProductTheme::shared().desktopIsDark();
    QIcon icon;
    icon.addPixmap(ProductBrand::statusIcon(m_receiverIcon->status(), dark, 1.0));
    icon.addPixmap(ProductBrand::statusIcon(m_receiverIcon->status(), dark, 2.0));
    m_tray->setIcon(icon);
    // The same words as the menu's status line.
    m_tray->setToolTip(QStringLiteral("Quorvel\n") + QuickControlsState::receiverLine(model()));
}
