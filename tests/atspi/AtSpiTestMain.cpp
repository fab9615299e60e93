#include "atspi/MenuApps.hpp"
#include "atspi/MenuBusTestEnvironment.hpp"
#include "atspi/PrivateBus.hpp"

#include "support/IsolatedSession.hpp"

#include "ViewKit/MenuKeys.hpp"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>

// libdbus keeps a buffer of its first session lookup that it never frees; not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

// The tests run on a real X server (the suite runs under xvfb-run) over buses of their own (PrivateBus), and skip
// without them. Started with --qt-menus, the binary is instead the Qt application the tests drive.
int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], MenuApps::qtFlag) == 0)
        return MenuApps::runQt(argc, argv);
    const IsolatedSession session;
    bool listing = false;
    for (int index = 1; index < argc; ++index)
        listing = listing || std::strncmp(argv[index], "--gtest_list_tests", 18) == 0;
    const bool hasDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    qputenv("QT_QPA_PLATFORM", hasDisplay ? "xcb" : "offscreen");

    PrivateBus bus;
    auto& unavailable = MenuBusTestEnvironment::unavailableReason();
    if (!hasDisplay)
        unavailable = QStringLiteral("needs a real X server (DISPLAY)");
    else if (!listing)
        unavailable = bus.start();
    QApplication app(argc, argv);
    // As the application does.
    MenuKeys::install();
    if (!unavailable && bus.isRunning())
        unavailable = bus.waitUntilReady();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
