#include "x11/KeyRecorder.hpp"
#include "x11/TestWindowManager.hpp"

#include "support/IsolatedSession.hpp"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>

// The xcb platform's first D-Bus session lookup keeps a buffer libdbus never frees; not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

// The tests run on a real X server (the suite runs under xvfb-run) and skip without one; with
// QUORVEL_TEST_WINDOW_MANAGER=openbox they run under openbox, started before the application connects and stopped
// at the end. Started with --key-recorder, the binary is instead the other application the tests drive.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], KeyRecorder::flag) == 0)
        return KeyRecorder::run(argc, argv);
    const IsolatedSession session;
    const bool hasDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    qputenv("QT_QPA_PLATFORM", hasDisplay ? "xcb" : "offscreen");
    TestWindowManager manager(hasDisplay ? TestWindowManager::requested() : QString());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
