#pragma once

// The platform layer: every service of the operating system that the program uses, reached through platform().
// The host implementation is installed by default; the application adds the services that need a screen at
// start-up (Platform/Gui), and a test installs fakes for its own scope with ScopedPlatform.

class Clock;
class Workspace;
class Accessibility;
class KeyboardEvents;
class WindowServer;
class MaskSurface;
class LoginItems;
class UserDefaults;
class Pasteboard;

// The set of services. It does not own them. Read from any thread; replaced only on the main thread while no
// other thread uses it (at start-up, or in a test).
class Platform {
public:
    Clock& clock() const { return *m_clock; }
    Workspace& workspace() const { return *m_workspace; }
    Accessibility& accessibility() const { return *m_accessibility; }
    KeyboardEvents& keyboardEvents() const { return *m_keyboardEvents; }
    WindowServer& windowServer() const { return *m_windowServer; }
    MaskSurface& maskSurface() const { return *m_maskSurface; }
    LoginItems& loginItems() const { return *m_loginItems; }
    UserDefaults& userDefaults() const { return *m_userDefaults; }
    Pasteboard& pasteboard() const { return *m_pasteboard; }

    void setClock(Clock& service) { m_clock = &service; }
    void setWorkspace(Workspace& service) { m_workspace = &service; }
    void setAccessibility(Accessibility& service) { m_accessibility = &service; }
    void setKeyboardEvents(KeyboardEvents& service) { m_keyboardEvents = &service; }
    void setWindowServer(WindowServer& service) { m_windowServer = &service; }
    void setMaskSurface(MaskSurface& service) { m_maskSurface = &service; }
    void setLoginItems(LoginItems& service) { m_loginItems = &service; }
    void setUserDefaults(UserDefaults& service) { m_userDefaults = &service; }
    void setPasteboard(Pasteboard& service) { m_pasteboard = &service; }

    // The host's services (created on first use, living for the whole process).
    static Platform host();

private:
    Clock* m_clock = nullptr;
    Workspace* m_workspace = nullptr;
    Accessibility* m_accessibility = nullptr;
    KeyboardEvents* m_keyboardEvents = nullptr;
    WindowServer* m_windowServer = nullptr;
    MaskSurface* m_maskSurface = nullptr;
    LoginItems* m_loginItems = nullptr;
    UserDefaults* m_userDefaults = nullptr;
    Pasteboard* m_pasteboard = nullptr;
};

// The services in use: the host's unless something installed others.
Platform& platform();

// Installs `services` as the platform for its lifetime and restores the previous set afterwards. Scopes nest.
class ScopedPlatform {
public:
    explicit ScopedPlatform(const Platform& services);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    Platform m_previous;
};
