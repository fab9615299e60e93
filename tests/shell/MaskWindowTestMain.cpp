#include "support/IsolatedSession.hpp"

#include <QApplication>
#include <gtest/gtest.h>

// The xcb platform's first D-Bus session lookup keeps a buffer libdbus never frees; not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

// The mask window is checked on a real X server (the suite runs under xvfb-run); without a display the tests skip.
int main(int argc, char** argv) {
    const IsolatedSession session;
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
