#pragma once

#include "Platform/WindowServer.hpp"

#include <mutex>

// Windows and displays that the test arranges; setting nothing makes the list unreadable. Any thread.
class FakeWindowServer final : public WindowServer {
public:
    FakeWindowServer()
        : m_displays(std::vector<DisplayInfo>{DisplayInfo{1, QRectF(0, 0, 1920, 1080), true, false, true, true}}) {}

    void setWindows(std::optional<std::vector<WindowInfo>> windows) {
        std::lock_guard lock(m_mutex);
        m_windows = std::move(windows);
    }
    void setDisplays(std::optional<std::vector<DisplayInfo>> displays) {
        std::lock_guard lock(m_mutex);
        m_displays = std::move(displays);
    }

    std::optional<std::vector<WindowInfo>> windowList() override {
        std::lock_guard lock(m_mutex);
        return m_windows;
    }
    std::optional<std::vector<DisplayInfo>> displays() override {
        std::lock_guard lock(m_mutex);
        return m_displays;
    }

private:
    std::mutex m_mutex;
    std::optional<std::vector<WindowInfo>> m_windows = std::vector<WindowInfo>{};
    std::optional<std::vector<DisplayInfo>> m_displays;
};
