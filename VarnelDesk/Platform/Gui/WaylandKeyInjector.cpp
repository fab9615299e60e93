#include "Platform/Gui/WaylandKeyInjector.hpp"

std::optional<QString> WaylandKeyInjector::unavailableReason() {
    std::lock_guard lock(m_mutex);
    if (connectLocked(m_failure))
        return std::nullopt;
    return m_failure;
}

std::optional<pid_t> WaylandKeyInjector::focusedProcess() {
    return focusedProcessOf(m_windows.get());
}

bool WaylandKeyInjector::sendKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) {
    std::lock_guard lock(m_mutex);
    return connectLocked(m_failure) && sendLocked(keys);
}
