#pragma once

#include "Shell/MainWindowAttachment.hpp"
#include "Shell/VarnelLaunchDelegate.hpp"
#include "Shell/WindowRegistry.hpp"

#include <QObject>

#include <chrono>
#include <memory>

struct LaunchActivation;
class MainWindow;
class QSystemTrayIcon;
class QuickControls;
class ReceiverMenuIcon;

// The application: the delegate and its model, the tray icon with its menu, and the three windows ("varnel" the
// main window, "about", "changelog"), each following the user's appearance. Main thread.
class VarnelApp final : public QObject, private MainWindowTracker {
    Q_OBJECT

public:
    static inline const QString mainWindowID = QStringLiteral("varnel");
    static inline const QString aboutWindowID = QStringLiteral("about");
    static inline const QString changelogWindowID = QStringLiteral("changelog");

    VarnelApp();
    explicit VarnelApp(VarnelLaunchDelegate::Options options, QObject* parent = nullptr);
    ~VarnelApp() override;

    // How long a start waits for a tray to come up before the main window is its only way in.
    static constexpr std::chrono::milliseconds trayWait = std::chrono::seconds(5);

    // The start-up: the appearance, the tray icon, the main window shown, then the delegate's launch handling. The
    // icon is made whether or not a tray is up, as Qt docks it into a tray that starts later (a panel that comes up
    // after the autostart entry ran). Where none has come up `waitForTray` after the start, the main window is
    // shown again if it was closed meanwhile.
    void launch(bool showMainWindow = true, std::chrono::milliseconds waitForTray = trayWait);

    VarnelLaunchDelegate& delegate() const { return *m_delegate; }
    VarnelModel& model() const { return m_delegate->model(); }
    WindowRegistry& windows() const { return *m_windows; }
    QuickControls& quickControls() const { return *m_quickControls; }
    ReceiverMenuIcon& receiverIcon() const { return *m_receiverIcon; }
    // Made by launch().
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    MainWindow* mainWindow() const;

    // "Open Quorvel…": takes the display back from a handoff, then brings the main window forward or opens it.
    void openQuorvel();
    // "Open Quorvel…" for a later start, under what its launcher handed it: the window may take the focus from the
    // window the user left for the launcher, and the launch's busy feedback ends.
    void openForLaunch(const LaunchActivation& launch);
    // The tray icon was clicked: the main window opens again unless a handoff holds the display.
    void reopen();

    // The scenes' windows, as the registry makes them.
    QWidget* makeMainWindow();
    QWidget* makeAboutWindow();
    QWidget* makeChangelogWindow();

protected:
    // The tray icon follows the desktop's scheme.

private:
    // MainWindowTracker, forwarded to the delegate's policy.
    void attach(const std::shared_ptr<MainWindowHandle>& window) override;
    void detach(const std::shared_ptr<MainWindowHandle>& window) override;
    void closingMainWindow(const MainWindowHandle* window) override;
    void windowBecameKey(const MainWindowHandle* window) override;
    void windowVisibilityChanged(const MainWindowHandle* window) override;

    void makeTrayIcon();
    void updateTrayIcon();
    void showMainWindowWithoutTray();

    std::unique_ptr<VarnelLaunchDelegate> m_delegate;
    std::unique_ptr<QuickControls> m_quickControls;
    ReceiverMenuIcon* m_receiverIcon = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    // The message about a show not loaded at the start has been opened (over the first main window).
    bool m_startupNoticeTold = false;
    std::unique_ptr<WindowRegistry> m_windows;
};
