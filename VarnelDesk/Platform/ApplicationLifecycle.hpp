#pragma once

// This application's own place on the desktop: its activation policy (`regular` while the main window is open
// outside a handoff, else `accessory`, with only the tray icon), whether it is active or hidden, and the notifications
// the platform sends about it. Main thread only.
enum class ActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };

// The platform's raw number, as log and trace lines print a policy.
constexpr int rawValue(ActivationPolicy policy) {
    return static_cast<int>(policy);
}

class ApplicationLifecycle {
public:
    // Told of the application's own state changes. A policy change may deliver some of them synchronously, from
    // inside setActivationPolicy(), as the platform does.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void applicationDidBecomeActive() {}
        virtual void applicationDidHide() {}
        virtual void applicationDidUnhide() {}
    };

    virtual ~ApplicationLifecycle() = default;

    virtual ActivationPolicy activationPolicy() const = 0;
    // True when the platform accepted the change.
    virtual bool setActivationPolicy(ActivationPolicy policy) = 0;
    virtual bool isActive() const = 0;
    virtual bool isHidden() const = 0;
    // Brings this application to the front.
    virtual void activate() = 0;

    // One observer at a time (the launch delegate's policy scope); null removes it.
    void setObserver(Observer* observer) { m_observer = observer; }

protected:
    Observer* observer() const { return m_observer; }

private:
    Observer* m_observer = nullptr;
};
