#include "support/FakeDesktop.hpp"

#include "support/RunTask.hpp"

FakeDesktop::FakeDesktop() {
    m_scope.emplace(services());
}

FakeDesktop::~FakeDesktop() {
    // Let posted work that still refers to these fakes run while they exist.
    drainMainThread();
    m_scope.reset();
}

Platform FakeDesktop::services() {
    Platform services;
    services.setClock(m_clock);
    services.setWorkspace(m_workspace);
    services.setAppleEvents(m_appleEvents);
    services.setAccessibility(m_accessibility);
    services.setKeyboardEvents(m_keyboardEvents);
    services.setWindowServer(m_windowServer);
    services.setMaskSurface(m_maskSurface);
    services.setLoginItems(m_loginItems);
    services.setSoftwareUpdater(m_softwareUpdater);
    services.setUserDefaults(m_userDefaults);
    services.setPasteboard(m_pasteboard);
    return services;
}
