#include "wayland/KWinSession.hpp"
#include "wayland/SharedSessions.hpp"
#include "wayland/SwaySession.hpp"

#include "Platform/Wayland/KWin/KWinWindows.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

enum class Compositor { sway, kwin };

// sway's full-screen mode of the window of that process and title (1: on its output), as its tree tells; -1 if absent.
int swayFullScreenMode(qint64 pid, const QString& title) {
    QProcess tree;
    tree.start(QStringLiteral("swaymsg"),
               {QStringLiteral("-s"), QString::fromLocal8Bit(SharedSessions::sway().ipcSocket()), QStringLiteral("-r"),
                QStringLiteral("-t"), QStringLiteral("get_tree")});
    tree.waitForFinished();
    int mode = -1;
    std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
        if (node.value(QLatin1String("pid")).toInteger() == pid &&
            node.value(QLatin1String("name")).toString() == title)
            mode = node.value(QLatin1String("fullscreen_mode")).toInt();
        for (const auto& key : {QLatin1String("nodes"), QLatin1String("floating_nodes")})
            for (const QJsonValue& child : node.value(key).toArray())
                walk(child.toObject());
    };
    walk(QJsonDocument::fromJson(tree.readAllStandardOutput()).object());
    return mode;
}

// ZEDI's output captured at Impress Start from the compositor's window list, and the audience mask over it (on sway an
// Xwayland window, which sway draws above its full-screen views), as the handoff reads and shows them: a GTK 3 stand-in
// of ZEDI native on the compositor's Wayland, its control window on the first output and its output full screen on the
// second, read by a Qt client of that compositor (--output-capture).
class OutputCapture : public ::testing::TestWithParam<Compositor> {};

TEST_P(OutputCapture, RemembersZEDIsOutputOnTheSecondOutputAndMasksItWhereItStaysFullScreen) {
    const bool sway = GetParam() == Compositor::sway;
    const QString& failure = sway ? SharedSessions::sway().failure() : SharedSessions::kwin().failure();
    if (!failure.isEmpty())
        GTEST_SKIP() << "no compositor: " << failure.toStdString();
    if (const auto& busFailure = SharedSessions::busFailure())
        GTEST_SKIP() << "no accessibility bus: " << busFailure->toStdString();
    const auto environment =
        sway ? SharedSessions::sway().clientEnvironment(false) : SharedSessions::kwin().clientEnvironment(false);

    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("windows.log"));
    QProcessEnvironment onTheBus = environment;
    onTheBus.remove(QStringLiteral("NO_AT_BRIDGE"));
    QProcess zedi;
    zedi.setProcessEnvironment(onTheBus);
    zedi.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    zedi.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVEL_SOURCE_DIR "/tests/atspi/gtk_windows.py"),
                                                    log, QStringLiteral("control"), QStringLiteral("output")});
    ASSERT_TRUE(zedi.waitForStarted());
    ASSERT_TRUE(eventually(
        [&] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("ready");
        },
        std::chrono::seconds(20)))
        << "the stand-in's output did not go full screen";
    if (!sway) {
        // As the handoff has it when it shows the mask: ZEDI in front with its control window on the built-in
        // display. KWin stacks a full-screen window that has the focus above every other on its output, the mask too.
        KWinSession& kwin = SharedSessions::kwin();
        kwin.enter();
        const auto windows = std::make_shared<KWinWindows>();
        const auto listed = [&] {
            std::string text;
            for (const auto& window : windows->windows().value_or(std::vector<DesktopWindow>{}))
                text += " [" + std::to_string(window.pid) + " " + window.title.toStdString() +
                        (window.focused ? " focused]" : "]");
            return text;
        };
        const QByteArray focusControl =
            "workspace.clientList().forEach(function (c) { if (c.pid === " + QByteArray::number(zedi.processId()) +
            " && c.caption === \"control 0\") workspace.activeClient = c; });";
        // Asked again until it holds: KWin may still be focusing the output it has just made full screen.
        ASSERT_TRUE(eventually([&] {
            const auto list = windows->windows().value_or(std::vector<DesktopWindow>{});
            if (std::any_of(list.begin(), list.end(), [&](const DesktopWindow& window) {
                    return window.pid == zedi.processId() && window.title == u"control 0" && window.focused;
                }))
                return true;
            kwin.runScript(focusControl);
            return false;
        })) << "ZEDI's control window did not take the focus:"
            << listed();
    }

    QProcess reader;
    QProcessEnvironment readerEnvironment = environment;
    if (sway) {
        // sway names its Xwayland to every client, as it does in a desktop session.
        const auto x11 = SharedSessions::sway().clientEnvironment(true);
        for (const QString& name : {QStringLiteral("DISPLAY"), QStringLiteral("XAUTHORITY")}) {
            if (x11.contains(name))
                readerEnvironment.insert(name, x11.value(name));
        }
    }
    reader.setProcessEnvironment(readerEnvironment);
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--output-capture"), QString::number(zedi.processId())});
    ASSERT_TRUE(reader.waitForFinished(90000));
    const QByteArray output = reader.readAllStandardOutput();
    const QJsonObject report = QJsonDocument::fromJson(output).object();

    EXPECT_EQ(report.value("capture").toString(), u"Remembered the fullscreen window on the external display.")
        << output.toStdString();
    EXPECT_EQ(report.value("prerequisite").toString(), QString()) << output.toStdString();
    EXPECT_TRUE(report.value("audienceIsSecondOutput").toBool());
    EXPECT_TRUE(report.value("outputInFront").toBool());
    EXPECT_TRUE(report.value("maskShown").toBool()) << output.toStdString();
    EXPECT_TRUE(report.value("maskInFront").toBool()) << output.toStdString();
    EXPECT_TRUE(report.value("outputUnderMask").toBool()) << output.toStdString();
    EXPECT_TRUE(report.value("outputInFrontAfterMask").toBool()) << output.toStdString();
    if (sway) {
        // What the audience sees: ZEDI's output, then black all over while the mask is up; the focus stays with
        // ZEDI's control window, and the output full screen after.
        EXPECT_FALSE(report.value("blackBeforeMask").toBool(true)) << output.toStdString();
        EXPECT_TRUE(report.value("blackUnderMask").toBool()) << output.toStdString();
        EXPECT_EQ(report.value("focusedUnderMask").toString(), u"control 0") << output.toStdString();
        EXPECT_EQ(swayFullScreenMode(zedi.processId(), QStringLiteral("output 1")), 1);
    }
    zedi.kill();
    zedi.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Desktops, OutputCapture, ::testing::Values(Compositor::sway, Compositor::kwin),
                         [](const auto& info) { return info.param == Compositor::sway ? "Sway" : "KWin"; });

// A show that goes full screen on ZEDI's output takes that from ZEDI's output window (sway keeps one full-screen view
// per workspace) and does not give it back when it ends; the return does, through sway's IPC.
TEST(FullScreenReturn, ZEDIsOutputIsFullScreenAgainAfterTheShowThatTookItEnds) {
    if (const QString& failure = SharedSessions::sway().failure(); !failure.isEmpty())
        GTEST_SKIP() << "no compositor: " << failure.toStdString();
    const auto environment = SharedSessions::sway().clientEnvironment(false);
    QTemporaryDir folder;
    const auto startWindows = [&](QProcess& process, const QString& log, const QStringList& kinds) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("/usr/bin/python3"),
                      QStringList{QStringLiteral(QUORVEL_SOURCE_DIR "/tests/atspi/gtk_windows.py"), log} + kinds);
        return process.waitForStarted() && eventually(
                                               [&] {
                                                   QFile file(log);
                                                   return file.open(QIODevice::ReadOnly) &&
                                                          file.readAll().contains("ready");
                                               },
                                               std::chrono::seconds(20));
    };
    QProcess zedi;
    ASSERT_TRUE(startWindows(zedi, folder.filePath(QStringLiteral("zedi.log")),
                             {QStringLiteral("control"), QStringLiteral("output")}))
        << "the stand-in's output did not go full screen";
    const auto outputMode = [&] { return swayFullScreenMode(zedi.processId(), QStringLiteral("output 1")); };
    ASSERT_TRUE(eventually([&] { return outputMode() == 1; })) << "sway does not list the output full screen";

    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--full-screen-return"), QString::number(zedi.processId())});
    QByteArray said;
    ASSERT_TRUE(eventually(
        [&] {
            probe.waitForReadyRead(50);
            said += probe.readAllStandardOutput();
            return said.contains("remembered");
        },
        std::chrono::seconds(30)))
        << said.toStdString();

    // The show, full screen on the same output, and then its end.
    QProcess show;
    ASSERT_TRUE(startWindows(show, folder.filePath(QStringLiteral("show.log")), {QStringLiteral("output")}));
    ASSERT_TRUE(eventually([&] { return outputMode() == 0; })) << "the show left ZEDI's output full screen";
    const qint64 showProcess = show.processId();
    show.kill();
    show.waitForFinished();
    ASSERT_TRUE(eventually([&] { return swayFullScreenMode(showProcess, QStringLiteral("output 0")) == -1; }));
    EXPECT_EQ(outputMode(), 0) << "sway gave the full screen back by itself";

    probe.write("ended\n");
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QByteArray answer = probe.readAllStandardOutput();
    const QJsonObject report = QJsonDocument::fromJson(answer).object();
    EXPECT_EQ(report.value("message").toString(),
              u"The show had taken ZEDI’s output window out of full screen; it is full screen again.")
        << answer.toStdString();
    EXPECT_TRUE(report.value("verified").toBool());
    EXPECT_EQ(outputMode(), 1);
    zedi.kill();
    zedi.waitForFinished();
}

} // namespace
