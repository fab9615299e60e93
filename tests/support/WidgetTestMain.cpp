#include "ViewKit/FocusRing.hpp"
#include "ViewKit/ProductAccessibility.hpp"
#include "support/DrainAtExit.hpp"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the application does.
    ProductAccessibility::install();
    FocusRing::install();
    ::testing::InitGoogleTest(&argc, argv);
    return drainAtExit(RUN_ALL_TESTS());
}
