/*
 * Writes an autostart entry for a program path, parses the file again and splits its command line,
 * which must give back that one path unchanged.
 */
#include "Platform/DesktopEntry.hpp"
#include "Platform/HostLoginItems.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class LoginItemEntry : public ::testing::TestWithParam<QString> {};

// What the desktop reads back from the autostart entry starts exactly this program, however its path is spelled.
TEST_P(LoginItemEntry, StartsTheProgramAsADesktopSplitsIt) {
    QTemporaryDir folder;
    // The autostart folder does not exist yet in the new temporary folder, so registering has to
    // create it.
    const QString path = folder.filePath(QStringLiteral("autostart/quorvel.desktop"));
    ASSERT_EQ(HostLoginItems(path, GetParam()).registerMainApp(), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const DesktopEntry entry = DesktopEntry::parse(file.readAll(), QStringLiteral("C"));
    EXPECT_TRUE(entry.isApplication());
    // A one-element list: a path broken at its space would give two arguments.
    EXPECT_EQ(DesktopEntry::arguments(entry.exec), QStringList{GetParam()});
}

// In a desktop entry's command, % starts a field code, and quotes, backslash, $ and backtick need
// escaping, so each path exercises a different part of the quoting.
INSTANTIATE_TEST_SUITE_P(Paths, LoginItemEntry,
                         ::testing::Values(QStringLiteral("/usr/bin/quorvel"), QStringLiteral("/opt/my apps/quorvel"),
                                           QStringLiteral("/opt/100%/quorvel"),
                                           QStringLiteral("/opt/\"quoted\" 'single'/quorvel"),
                                           QStringLiteral("/opt/a\\b$c`d/quorvel"),
                                           QStringLiteral("/opt/Show Tools/100% \"Quorvel\"/quorvel")));

} // namespace
