/*
 * Tests that WaylandApplications, built here with a null window source, still finds the processes
 * of an installed application. The fixture writes desktop entries into a temporary folder, points
 * XDG_DATA_HOME at it and starts real shells; the tests then compare the pids from running() with
 * those of the shells they started. A script has to be written before the shell that reads it
 * starts, and TearDown ends the shells before the folder goes.
 */
#include "Platform/Wayland/WaylandApplications.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Installed applications whose processes run without any window: found by the process table alone.
class ProcessTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QDir().mkpath(folder.filePath(QStringLiteral("data/applications")));
        // An unset variable is saved as empty and put back as empty, which the XDG base directory
        // rules read like unset.
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    }
    void TearDown() override {
        // The shells would go on waiting for input. Waiting for the end also reaps them, so no pid
        // lingers into the next test.
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished();
        }
        qputenv("XDG_DATA_HOME", savedDataHome);
    }

    // The file closes when it goes out of scope, so the contents are written out before a caller
    // uses the path.
    QString file(const QString& name, const QByteArray& contents) {
        const QString path = folder.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(contents);
        return path;
    }
    void entry(const QString& id, const QByteArray& exec) {
        file(QStringLiteral("data/applications/") + id + QStringLiteral(".desktop"),
             "[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nExec=" + exec + "\n");
    }
    pid_t start(const QString& program, const QStringList& arguments) {
        // A QProcess cannot be moved, so the vector holds pointers and can grow while earlier
        // processes run.
        auto& process = processes.emplace_back(std::make_unique<QProcess>());
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted());
        return pid_t(process->processId());
    }
    std::vector<pid_t> runningPids(const QString& id) {
        std::vector<pid_t> pids;
        for (const auto& application : applications.running(id))
            pids.push_back(application->processIdentifier());
        return pids;
    }

    QTemporaryDir folder;
    QByteArray savedDataHome;
    std::vector<std::unique_ptr<QProcess>> processes;
    WaylandApplications applications{nullptr};
};

// Each shell waits on its standard input, so it keeps its own name and starts no child.
TEST_F(ProcessTable, AnInterpretersProgramCountsOnlyWhileItRunsTheEntrysScript) {
    const QString show = file(QStringLiteral("show.sh"), "read line\n");
    const QString other = file(QStringLiteral("other.sh"), "read line\n");
    entry(QStringLiteral("org.example.Show"), "/bin/sh " + QFile::encodeName(show));
    // Both processes are /bin/sh, so only the script argument tells them apart.
    start(QStringLiteral("/bin/sh"), {other});
    EXPECT_TRUE(runningPids(QStringLiteral("org.example.Show")).empty());
    const pid_t pid = start(QStringLiteral("/bin/sh"), {show});
    EXPECT_EQ(runningPids(QStringLiteral("org.example.Show")), std::vector<pid_t>{pid});
}

// A script started directly gives the process its own file name. "qv-idle-" takes 8 of the 15
// bytes and leaves 7, enough for a pid such as 4194304.
TEST_F(ProcessTable, AProgramOfItsOwnCountsByItsNameAndNoWindowCanBeBroughtForward) {
    // Named for this run alone: another run's processes are this user's too. At most 15 bytes, as the kernel keeps.
    const QString program = file(QStringLiteral("qv-idle-%1").arg(getpid()), "#!/bin/sh\nread line\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    entry(QStringLiteral("org.example.Idle"), QFile::encodeName(program));
    EXPECT_TRUE(runningPids(QStringLiteral("org.example.Idle")).empty());
    const pid_t pid = start(program, {});
    ASSERT_EQ(runningPids(QStringLiteral("org.example.Idle")), std::vector<pid_t>{pid});
    EXPECT_FALSE(applications.frontmost());
    EXPECT_EQ(applications.whyCannotActivate(applications.running(QStringLiteral("org.example.Idle")).front()),
              QStringLiteral("This desktop does not let Quorvel bring applications forward."));
}

} // namespace
