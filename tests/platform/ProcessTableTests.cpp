#include "Platform/Linux/ProcessTable.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace {

// A program of this user's, named as the case says: listed with its process, its parent, the kernel's command name
// (the first 15 bytes of the file name) and its program's file name, however many spaces and parentheses the name
// holds.
class UserProcesses : public ::testing::TestWithParam<const char*> {};

TEST_P(UserProcesses, ListAChildWithItsParentCommandAndProgram) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString name = QString::fromUtf8(GetParam());
    const QString program = QDir(folder.path()).filePath(name);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess child;
    child.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());

    const auto processes = ProcessTable::userProcesses();
    const auto found = std::find_if(processes.begin(), processes.end(), [&](const ProcessTable::Entry& entry) {
        return entry.pid == pid_t(child.processId());
    });
    child.kill();
    child.waitForFinished();
    ASSERT_NE(found, processes.end());
    EXPECT_EQ(found->parent, getpid());
    EXPECT_EQ(found->command, QString::fromUtf8(name.toUtf8().left(15)));
    EXPECT_EQ(found->program, name);
    // This process is listed too.
    EXPECT_TRUE(std::any_of(processes.begin(), processes.end(),
                            [](const ProcessTable::Entry& entry) { return entry.pid == getpid(); }));
}

std::string caseName(const ::testing::TestParamInfo<const char*>& info) {
    const char* names[] = {"Plain", "Parentheses", "LongerThanTheCommandName"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Names, UserProcesses, ::testing::Values("sleep", "a) (b", "show) control (2 x"), caseName);

} // namespace
