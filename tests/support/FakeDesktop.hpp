#pragma once

#include "support/FakeAccessibility.hpp"
#include "support/FakeApplications.hpp"
#include "support/FakeAutostart.hpp"
#include "support/FakeClipboard.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeDisplayServer.hpp"
#include "support/FakeKeyValueStore.hpp"
#include "support/FakeMaskSurface.hpp"
#include "support/FakeSyntheticKeyboard.hpp"

#include "Platform/Platform.hpp"

#include <memory>
#include <optional>

// An in-memory desktop: one fake per platform service, on virtual time. While it exists it is the platform.
//
//     FakeDesktop desktop;
//     desktop.applications().addRunning("com.spotify.client");
//     auto result = runTask(codeUnderTest());      // sleeps pass in virtual time
//     desktop.clock().advance(24h);                // or move time by hand
class FakeDesktop {
public:
    FakeDesktop();
    ~FakeDesktop();
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    FakeClock& clock() { return *m_clock; }
    FakeApplications& applications() { return m_applications; }
    FakeAccessibility& accessibility() { return m_accessibility; }
    FakeSyntheticKeyboard& syntheticKeyboard() { return m_syntheticKeyboard; }
    FakeDisplayServer& displayServer() { return m_displayServer; }
    FakeMaskSurface& maskSurface() { return m_maskSurface; }
    FakeAutostart& autostart() { return m_autostart; }
    FakeKeyValueStore& keyValueStore() { return m_keyValueStore; }
    FakeClipboard& clipboard() { return m_clipboard; }

    // These services as a platform, for code that takes one explicitly.
    Platform services();

private:
    // Shared, so that a sleep the desktop outlives can still be cancelled on it (see the destructor).
    std::shared_ptr<FakeClock> m_clock = std::make_shared<FakeClock>();
    FakeApplications m_applications;
    FakeAccessibility m_accessibility;
    FakeSyntheticKeyboard m_syntheticKeyboard;
    FakeDisplayServer m_displayServer;
    FakeMaskSurface m_maskSurface{m_displayServer};
    FakeAutostart m_autostart;
    FakeKeyValueStore m_keyValueStore;
    FakeClipboard m_clipboard;
    std::optional<ScopedPlatform> m_scope; // last: installed once every fake exists
};
