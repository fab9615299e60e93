/*
 * Holds a window list and a display list that a test replaces or edits and the code under test
 * reads as copies. Either can be empty of a value, which readers get as nullopt, distinct from a
 * list with no entries. One mutex guards the lists, the full-screen settings and requests, and the
 * reason text; the count of main-thread reads is atomic and stands outside it.
 */
#pragma once

#include "Platform/DisplayServer.hpp"
#include "Runtime/MainThread.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

// Windows and displays that the test arranges; setting nothing makes the list unreadable. Any thread.
class FakeDisplayServer final : public DisplayServer {
public:
    // Starts with one display of 1920 by 1080 at the origin, so tests that don't care about
    // displays need no setup.
    FakeDisplayServer()
        : m_displays(std::vector<DisplayInfo>{DisplayInfo{1, QRectF(0, 0, 1920, 1080), true, false, true, true}}) {}

    void setWindows(std::optional<std::vector<WindowInfo>> windows) {
        std::lock_guard lock(m_mutex);
        m_windows = std::move(windows);
    }
    void setDisplays(std::optional<std::vector<DisplayInfo>> displays) {
        std::lock_guard lock(m_mutex);
        m_displays = std::move(displays);
    }

    // Moves the window with this number to the front of the list (the list is front to back).
    void bringToFront(quint64 number) {
        std::lock_guard lock(m_mutex);
        if (!m_windows)
            return;
        // Rotating only the range up to the found window keeps the others in their order: 5, 7, 9
        // becomes 9, 5, 7 when 9 is brought forward. An unknown number changes nothing.
        const auto found = std::find_if(m_windows->begin(), m_windows->end(),
                                        [number](const WindowInfo& window) { return window.number == number; });
        if (found != m_windows->end())
            std::rotate(m_windows->begin(), found, found + 1);
    }
    void removeWindow(quint64 number) {
        std::lock_guard lock(m_mutex);
        if (m_windows)
            std::erase_if(*m_windows, [number](const WindowInfo& window) { return window.number == number; });
    }
    // Whether makeFullScreen is carried out; the numbers it was asked for.
    void setTakesFullScreen(bool takes) {
        std::lock_guard lock(m_mutex);
        m_takesFullScreen = takes;
    }
    std::vector<quint64> fullScreenRequests() const {
        std::lock_guard lock(m_mutex);
        return m_fullScreenRequests;
    }
    void setPlacesUnavailableReason(std::optional<QString> reason) {
        std::lock_guard lock(m_mutex);
        m_placesUnavailable = std::move(reason);
    }
    // Reads of the list and the displays made on the main thread.
    int mainThreadReads() const { return m_mainThreadReads; }

    std::optional<std::vector<WindowInfo>> windowList() override {
        // Counted before the list is looked at, so a read that yields nullopt counts as well.
        countRead();
        std::lock_guard lock(m_mutex);
        return m_windows;
    }
    std::optional<std::vector<DisplayInfo>> displays() override {
        countRead();
        std::lock_guard lock(m_mutex);
        return m_displays;
    }

    bool makeFullScreen(quint64 number) override {
        std::lock_guard lock(m_mutex);
        // Recorded before any check, so refused requests and unknown window numbers also show up
        // in fullScreenRequests().
        m_fullScreenRequests.push_back(number);
        if (!m_takesFullScreen || !m_windows)
            return false;
        const auto found = std::find_if(m_windows->begin(), m_windows->end(),
                                        [number](const WindowInfo& window) { return window.number == number; });
        if (found == m_windows->end())
            return false;
        // Changes the stored window, so later windowList() calls report it as full screen; copies
        // handed out earlier keep the old value.
        found->isFullScreen = true;
        return true;
    }

    std::optional<QString> windowPlacesUnavailableReason() override {
        std::lock_guard lock(m_mutex);
        return m_placesUnavailable;
    }

private:
    void countRead() {
        if (isMainThread())
            ++m_mainThreadReads;
    }

    std::atomic<int> m_mainThreadReads{0};
    mutable std::mutex m_mutex;
    bool m_takesFullScreen = true;
    std::vector<quint64> m_fullScreenRequests;
    // An empty list, not nullopt: until a test says otherwise the windows are readable and there
    // are none.
    std::optional<std::vector<WindowInfo>> m_windows = std::vector<WindowInfo>{};
    std::optional<std::vector<DisplayInfo>> m_displays;
    std::optional<QString> m_placesUnavailable;
};
