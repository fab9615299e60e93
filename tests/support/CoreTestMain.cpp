#include "support/DrainAtExit.hpp"
#include "support/IdlePermissions.hpp"
#include "support/IsolatedSession.hpp"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const IsolatedSession session;
    QCoreApplication app(argc, argv);
    // What the program's windows open reads a checker of the tests' own, never the machine's office or players.
    ProductPermissions permissions = idlePermissions();
    const ScopedProductPermissions ownPermissions(permissions);
    ::testing::InitGoogleTest(&argc, argv);
    return drainAtExit(RUN_ALL_TESTS());
}
