/*
 * Tells whether a process still exists, and keeps the windows minimised for it, each once, until
 * they are taken.
 */
#include "Platform/Backend/ProcessApplication.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>

ProcessApplication::ProcessApplication(pid_t pid, std::optional<WindowOwnership::Identity> identity, QString name)
    : m_pid(pid), m_identity(std::move(identity)), m_name(std::move(name)) {}

bool ProcessApplication::isTerminated() const {
    // Signal 0 only probes: a process that may not be signalled (EPERM) still exists, so ESRCH
    // alone means gone.
    return kill(m_pid, 0) != 0 && errno == ESRCH;
}

void ProcessApplication::noteHidden(quint64 window) const {
    if (std::find(m_hiddenByUs.begin(), m_hiddenByUs.end(), window) == m_hiddenByUs.end())
        m_hiddenByUs.push_back(window);
}

std::vector<quint64> ProcessApplication::takeHidden() const {
    return std::exchange(m_hiddenByUs, {});
}
