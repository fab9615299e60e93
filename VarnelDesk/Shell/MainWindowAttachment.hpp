#pragma once

#include "Handoff/ActivationPolicyScope.hpp"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

// Who learns which window hosts the main window and what happens to it: the launch delegate's policy scope.
class MainWindowTracker {
public:
    virtual ~MainWindowTracker() = default;
    virtual void attach(const std::shared_ptr<MainWindowHandle>& window) = 0;
    virtual void detach(const std::shared_ptr<MainWindowHandle>& window) = 0;
    virtual void closingMainWindow(const MainWindowHandle* window) = 0;
    virtual void windowBecameKey(const MainWindowHandle* window) = 0;
    virtual void windowVisibilityChanged(const MainWindowHandle* window) = 0;
};

// The main window as the policy rules see it, reporting its closing, activation and visibility changes to the
// tracker. The window holds it; it reports attach once when made and detach once when the window goes.
class MainWindowAttachment final : public QObject,
                                   public MainWindowHandle,
                                   public std::enable_shared_from_this<MainWindowAttachment> {
    Q_OBJECT

public:
    MainWindowAttachment(QWidget* window, MainWindowTracker* tracker);

    // Reports the window to the tracker (once).
    static std::shared_ptr<MainWindowAttachment> attach(QWidget* window, MainWindowTracker* tracker);
    // Reports that the window's content left it (once).
    void detach();

    bool isVisible() const override;
    bool isMiniaturized() const override;
    // The window manager draws the title bar here; the title stays, for the taskbar and window lists.
    void hideTitle() override {}
    void deminiaturize() override;
    void makeKeyAndOrderFront() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    MainWindowTracker* m_tracker;
    bool m_attached = false;
};
