#include "Platform/Xdg/DesktopEntry.hpp"
#include "Platform/Xdg/XdgAutostart.hpp"

#include "support/CaseName.hpp"
#include "support/XdgFolders.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Empty application folders: no Quorvel is installed, so the entry names the program by its path.
class AutostartEntry : public XdgFolders, public ::testing::WithParamInterface<QString> {};

// What the desktop reads back from the autostart entry starts exactly this program, however its path is spelled.
TEST_P(AutostartEntry, StartsTheProgramAsADesktopSplitsIt) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("autostart/quorvel.desktop"));
    XdgAutostart items(path, GetParam());
    ASSERT_EQ(items.enable(), std::nullopt);
    const auto entry = DesktopEntry::read(path);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isApplication());
    EXPECT_EQ(DesktopEntry::arguments(entry->exec), QStringList{GetParam()});
    EXPECT_EQ(entry->tryExec, GetParam());
    EXPECT_EQ(items.registeredProgram(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Paths, AutostartEntry,
                         ::testing::Values(QStringLiteral("/usr/bin/quorvel"), QStringLiteral("/opt/my apps/quorvel"),
                                           QStringLiteral("/opt/100%/quorvel"),
                                           QStringLiteral("/opt/\"quoted\" 'single'/quorvel"),
                                           QStringLiteral("/opt/a\\b$c`d/quorvel"),
                                           QStringLiteral("/opt/Show Tools/100% \"Quorvel\"/quorvel")),
                         [](const auto& info) { return caseName(info.index, info.param); });

// An installed Quorvel: its desktop entry in the XDG application folders and "quorvel" on a PATH of the test's own.
class InstalledLoginItem : public XdgFolders {
protected:
    InstalledLoginItem() : m_path(qgetenv("PATH")) {
        entry(system, QStringLiteral("org.quorvel.Quorvel"), "Type=Application\nName=Quorvel\nExec=quorvel\n");
        QDir().mkpath(root.filePath("bin"));
        installed = root.filePath("bin/quorvel");
        QFile program(installed);
        EXPECT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", root.filePath("bin").toUtf8());
        autostart = root.filePath("config/autostart/quorvel.desktop");
    }
    ~InstalledLoginItem() override { qputenv("PATH", m_path); }

    QString installed;
    QString autostart;

private:
    QByteArray m_path;
};

TEST_F(InstalledLoginItem, TheInstalledProgramStartsByItsNameAndABuildByItsPath) {
    XdgAutostart items(autostart, installed);
    EXPECT_TRUE(items.startsInstalledProgram());
    ASSERT_EQ(items.enable(), std::nullopt);
    auto entry = DesktopEntry::read(autostart);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->exec, QStringLiteral("quorvel"));
    EXPECT_EQ(entry->tryExec, QStringLiteral("quorvel"));
    EXPECT_EQ(entry->icon, QStringLiteral("org.quorvel.Quorvel"));
    EXPECT_EQ(items.registeredProgram(), QStringLiteral("quorvel"));

    // Another copy of the same program is not the one the name finds at login.
    QFile::copy(installed, root.filePath("build-quorvel"));
    XdgAutostart build(autostart, root.filePath("build-quorvel"));
    EXPECT_FALSE(build.startsInstalledProgram());
    ASSERT_EQ(build.enable(), std::nullopt);
    entry = DesktopEntry::read(autostart);
    ASSERT_TRUE(entry);
    EXPECT_EQ(DesktopEntry::arguments(entry->exec), QStringList{root.filePath("build-quorvel")});
}

TEST_F(InstalledLoginItem, WithoutItsDesktopEntryTheProgramOnThePathIsNotTheInstalledOne) {
    QFile::remove(system + QStringLiteral("/org.quorvel.Quorvel.desktop"));
    EXPECT_FALSE(XdgAutostart(autostart, installed).startsInstalledProgram());
}

// The entry an earlier build wrote, under the same name: read back as on with the program it starts, then replaced
// or removed, so no second entry is left to start a stale copy.
TEST_F(InstalledLoginItem, AnEntryAnEarlierBuildWroteIsReadBackThenReplacedOrRemoved) {
    QDir().mkpath(QFileInfo(autostart).path());
    QFile old(autostart);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[Desktop Entry]\nType=Application\nName=Quorvel\nExec=\"/home/ana/src/quorvel/build/default/quorvel\"\n"
              "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    old.close();

    XdgAutostart items(autostart, installed);
    EXPECT_EQ(items.status(), Autostart::Status::enabled);
    EXPECT_EQ(items.registeredProgram(), QStringLiteral("/home/ana/src/quorvel/build/default/quorvel"));
    ASSERT_EQ(items.enable(), std::nullopt);
    EXPECT_EQ(QDir(QFileInfo(autostart).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("quorvel.desktop")});
    EXPECT_EQ(items.registeredProgram(), QStringLiteral("quorvel"));
    ASSERT_EQ(items.disable(), std::nullopt);
    EXPECT_FALSE(QFile::exists(autostart));
    EXPECT_EQ(items.status(), Autostart::Status::disabled);
}

} // namespace
