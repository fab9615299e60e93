#pragma once

#include "Platform/ApplicationLifecycle.hpp"

#include <QObject>

// This application's state as Qt reports it: active while one of its windows has the focus, hidden when the platform
// says the application is hidden. X11 and Wayland desktops keep no activation policy for an application, so the
// policy is kept as state and every change is accepted. Starts as an accessory: no main window yet. Main thread.
class GuiApplicationLifecycle final : public QObject, public ApplicationLifecycle {
    Q_OBJECT

public:
    explicit GuiApplicationLifecycle(QObject* parent = nullptr);

    ActivationPolicy activationPolicy() const override { return m_policy; }
    bool setActivationPolicy(ActivationPolicy policy) override;
    bool isActive() const override;
    bool isHidden() const override;
    // Raises and focuses the application's frontmost visible window, if it has one.
    void activate() override;

private:
    void stateChanged(Qt::ApplicationState state);

    ActivationPolicy m_policy = ActivationPolicy::accessory;
    Qt::ApplicationState m_state;
};
