#include "support/DrainAtExit.hpp"

#include <QGuiApplication>
#include <gtest/gtest.h>

// The xcb platform's first D-Bus session lookup keeps a buffer libdbus never frees; not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

// On the suite's X server, as the program runs, so that the desktop's window checks see Impress's windows; without a
// display the cases skip.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return drainAtExit(RUN_ALL_TESTS());
}
