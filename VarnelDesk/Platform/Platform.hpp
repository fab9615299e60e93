#pragma once

// The platform layer: every service of the operating system that the program uses, reached through platform().
// The host implementation is installed by default; the application adds the services that need a screen at
// start-up (Platform/Gui), and a test installs fakes for its own scope with ScopedPlatform.

class Clock;
class Applications;
class Accessibility;
class SyntheticKeyboard;
class DisplayServer;
class MaskSurface;
class Autostart;
class KeyValueStore;
class Clipboard;

// The set of services. It does not own them. Read from any thread; replaced only on the main thread while no
// other thread uses it (at start-up, or in a test).
class Platform {
public:
    Clock& clock() const { return *m_clock; }
    Applications& applications() const { return *m_applications; }
    Accessibility& accessibility() const { return *m_accessibility; }
    SyntheticKeyboard& syntheticKeyboard() const { return *m_syntheticKeyboard; }
    DisplayServer& displayServer() const { return *m_displayServer; }
    MaskSurface& maskSurface() const { return *m_maskSurface; }
    Autostart& autostart() const { return *m_autostart; }
    KeyValueStore& keyValueStore() const { return *m_keyValueStore; }
    Clipboard& clipboard() const { return *m_clipboard; }

    void setClock(Clock& service) { m_clock = &service; }
    void setApplications(Applications& service) { m_applications = &service; }
    void setAccessibility(Accessibility& service) { m_accessibility = &service; }
    void setSyntheticKeyboard(SyntheticKeyboard& service) { m_syntheticKeyboard = &service; }
    void setDisplayServer(DisplayServer& service) { m_displayServer = &service; }
    void setMaskSurface(MaskSurface& service) { m_maskSurface = &service; }
    void setAutostart(Autostart& service) { m_autostart = &service; }
    void setKeyValueStore(KeyValueStore& service) { m_keyValueStore = &service; }
    void setClipboard(Clipboard& service) { m_clipboard = &service; }

    // The host's services (created on first use, living for the whole process).
    static Platform host();

private:
    Clock* m_clock = nullptr;
    Applications* m_applications = nullptr;
    Accessibility* m_accessibility = nullptr;
    SyntheticKeyboard* m_syntheticKeyboard = nullptr;
    DisplayServer* m_displayServer = nullptr;
    MaskSurface* m_maskSurface = nullptr;
    Autostart* m_autostart = nullptr;
    KeyValueStore* m_keyValueStore = nullptr;
    Clipboard* m_clipboard = nullptr;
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
