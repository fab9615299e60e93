#include "support/FakeDesktop.hpp"

#include "support/RunTask.hpp"

#include <vector>

FakeDesktop::FakeDesktop() {
    m_scope.emplace(services());
}

FakeDesktop::~FakeDesktop() {
    // Let posted work that still refers to these fakes run while they exist.
    drainMainThread();
    m_scope.reset();
    // A process-wide object (the permission checker) may still wait on this clock, for an answer of the real
    // machine that comes after the test; its wake-up is cancelled on this clock then, so the clock stays until exit.
    if (m_clock->pendingWakeUps() > 0) {
        static std::vector<std::shared_ptr<FakeClock>> retired;
        retired.push_back(m_clock);
    }
}

Platform FakeDesktop::services() {
    Platform services;
    services.setClock(*m_clock);
    services.setApplications(m_applications);
    services.setAccessibility(m_accessibility);
    services.setSyntheticKeyboard(m_syntheticKeyboard);
    services.setDisplayServer(m_displayServer);
    services.setMaskSurface(m_maskSurface);
    services.setAutostart(m_autostart);
    services.setKeyValueStore(m_keyValueStore);
    services.setClipboard(m_clipboard);
    return services;
}
