#include <QApplication>
#include <gtest/gtest.h>

// The mask window is checked on a real X server (the suite runs under xvfb-run); without a display the tests skip.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
