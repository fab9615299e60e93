#pragma once

#include "support/FakeAccessibility.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeKeyboardEvents.hpp"
#include "support/FakeLoginItems.hpp"
#include "support/FakeMaskSurface.hpp"
#include "support/FakePasteboard.hpp"
#include "support/FakeUserDefaults.hpp"
#include "support/FakeWindowServer.hpp"
#include "support/FakeWorkspace.hpp"

#include "Platform/Platform.hpp"

#include <memory>
#include <optional>

// An in-memory desktop: one fake per platform service, on virtual time. While it exists it is the platform.
//
//     FakeDesktop desktop;
//     desktop.workspace().addRunning("com.spotify.client");
//     auto result = runTask(codeUnderTest());      // sleeps pass in virtual time
//     desktop.clock().advance(24h);                // or move time by hand
class FakeDesktop {
public:
    FakeDesktop();
    ~FakeDesktop();
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    FakeClock& clock() { return *m_clock; }
    FakeWorkspace& workspace() { return m_workspace; }
    FakeAccessibility& accessibility() { return m_accessibility; }
    FakeKeyboardEvents& keyboardEvents() { return m_keyboardEvents; }
    FakeWindowServer& windowServer() { return m_windowServer; }
    FakeMaskSurface& maskSurface() { return m_maskSurface; }
    FakeLoginItems& loginItems() { return m_loginItems; }
    FakeUserDefaults& userDefaults() { return m_userDefaults; }
    FakePasteboard& pasteboard() { return m_pasteboard; }

    // These services as a platform, for code that takes one explicitly.
    Platform services();

private:
    // Shared, so that a sleep the desktop outlives can still be cancelled on it (see the destructor).
    std::shared_ptr<FakeClock> m_clock = std::make_shared<FakeClock>();
    FakeWorkspace m_workspace;
    FakeAccessibility m_accessibility;
    FakeKeyboardEvents m_keyboardEvents;
    FakeWindowServer m_windowServer;
    FakeMaskSurface m_maskSurface{m_windowServer};
    FakeLoginItems m_loginItems;
    FakeUserDefaults m_userDefaults;
    FakePasteboard m_pasteboard;
    std::optional<ScopedPlatform> m_scope; // last: installed once every fake exists
};
