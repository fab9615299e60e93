#include "ViewKit/ButtonKeys.hpp"
#include "ViewKit/FocusRing.hpp"
#include "ViewKit/MenuKeys.hpp"
#include "ViewKit/ProductAccessibility.hpp"
#include "support/DrainAtExit.hpp"
#include "support/IdlePermissions.hpp"
#include "support/IsolatedSession.hpp"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const IsolatedSession session;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // What the program's windows open reads a checker of the tests' own, never the machine's office or players.
    ProductPermissions permissions = idlePermissions();
    const ScopedProductPermissions ownPermissions(permissions);
    // As the application does.
    ProductAccessibility::install();
    FocusRing::install();
    ButtonKeys::install();
    MenuKeys::install();
    ::testing::InitGoogleTest(&argc, argv);
    return drainAtExit(RUN_ALL_TESTS());
}
