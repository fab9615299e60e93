#pragma once

#include <QString>

#include <sys/types.h>

// A real window manager on the test's X server for the life of the test process: started (bounded) before the
// application connects, so the application sees it from the start, and stopped when the process ends.
class TestWindowManager {
public:
    // QUORVEL_TEST_WINDOW_MANAGER: "openbox", or empty for none.
    static QString requested();

    explicit TestWindowManager(const QString& program); // empty: none
    ~TestWindowManager();
    TestWindowManager(const TestWindowManager&) = delete;
    TestWindowManager& operator=(const TestWindowManager&) = delete;

private:
    static bool managesNewWindows();

    pid_t m_pid = 0;
};
