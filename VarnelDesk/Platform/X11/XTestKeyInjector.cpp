/*
 * Passes keys and focus queries to a shared X11Desktop and layout queries to its own
 * X11KeyboardLayout. XTest support is asked for once, at construction, and then decides both
 * unavailableReason() and sendKeys().
 */
#include "Platform/X11/XTestKeyInjector.hpp"

XTestKeyInjector::XTestKeyInjector(std::shared_ptr<const X11Desktop> desktop)
    : m_desktop(std::move(desktop)), m_hasXTest(m_desktop->hasXTest()), m_layout(m_desktop->display()) {
    // Reads layoutChanged at each call, so a later handler is reached.
    m_layout.changed = [this] {
        if (layoutChanged)
            layoutChanged();
    };
}

std::optional<QString> XTestKeyInjector::unavailableReason() {
    if (m_hasXTest)
        return std::nullopt;
    return QStringLiteral("Quorvel cannot send keys here: it needs an X server with the XTest extension.");
}

std::optional<pid_t> XTestKeyInjector::focusedProcess() {
    return m_desktop->activeProcess();
}

bool XTestKeyInjector::sendKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) {
    return m_hasXTest && m_desktop->fakeKeys(keys);
}

std::optional<KeyboardLayout> XTestKeyInjector::layout() {
    return m_layout.current();
}
