/*
 * Sends batches of keys over a protocol connection that is made when first needed and replaced
 * once it is no longer live. unavailableReason() and sendKeys() both go through connectLocked()
 * under one mutex, which also covers m_failure. Each batch is readied with the current layout and
 * ends in a roundtrip.
 */
#include "Platform/Wayland/WaylandKeyboard.hpp"

#include "Platform/Wayland/WaylandKeyboardLayout.hpp"

WaylandKeyboard::WaylandKeyboard(std::shared_ptr<WindowTracker> windows, QString compositor)
    : m_windows(std::move(windows)), m_compositor(std::move(compositor)),
      m_layout(std::make_unique<WaylandKeyboardLayout>()) {
    m_layout->changed = [this] {
        if (layoutChanged)
            layoutChanged();
    };
}

WaylandKeyboard::~WaylandKeyboard() = default;

std::optional<KeyboardLayout> WaylandKeyboard::layout() {
    return m_layout->current();
}

std::optional<QString> WaylandKeyboard::unavailableReason() {
    std::lock_guard lock(m_mutex);
    if (connectLocked())
        return std::nullopt;
    return m_failure;
}

std::optional<pid_t> WaylandKeyboard::focusedProcess() {
    return focusedProcessOf(m_windows.get());
}

bool WaylandKeyboard::connectLocked() {
    if (m_connection && m_connection->isLive())
        return true;
    // Dropped before the new attempt, so a failure leaves null and the next call tries again.
    m_connection.reset();
    auto connection = newConnection();
    if (!connection->connect()) {
        m_failure = QStringLiteral("Quorvel cannot send keys here: it cannot reach %1.").arg(m_compositor);
        return false;
    }
    if (auto failure = connection->start(layout())) {
        m_failure = std::move(*failure);
        return false;
    }
    m_failure.clear();
    m_connection = std::move(connection);
    return true;
}

bool WaylandKeyboard::sendKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) {
    std::lock_guard lock(m_mutex);
    if (!connectLocked() || !m_connection->prepare(layout()))
        return false;
    for (const auto& [keycode, down] : keys) {
        // A smaller keycode would wrap round in the unsigned result, so it is skipped; with an
        // offset of 8, keycode 38 goes as 30.
        if (keycode >= evdevOffset)
            m_connection->key(keycode - evdevOffset, down);
    }
    return m_connection->roundtrip();
}
