#include "wayland/KWinSession.hpp"
#include "wayland/SharedSessions.hpp"
#include "wayland/SwaySession.hpp"

#include "Platform/Wayland/KWin/KWinWindows.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

enum class Compositor { sway, kwin };

// ZEDI's output captured at Impress Start from the compositor's window list, and the audience mask over it, as the
// handoff reads and shows them: a GTK 3 stand-in of ZEDI native on the compositor's Wayland, its control window on the
// first output and its output full screen on the second, read by a Qt client of that compositor (--output-capture).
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
        })) << "ZEDI's control window did not take the focus:" << listed();
    }

    QProcess reader;
    reader.setProcessEnvironment(environment);
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--output-capture"), QString::number(zedi.processId())});
    ASSERT_TRUE(reader.waitForFinished(90000));
    const QByteArray output = reader.readAllStandardOutput();
    const QJsonObject report = QJsonDocument::fromJson(output).object();
    zedi.kill();
    zedi.waitForFinished();

    EXPECT_EQ(report.value("capture").toString(), u"Remembered the fullscreen window on the external display.")
        << output.toStdString();
    EXPECT_EQ(report.value("prerequisite").toString(), QString()) << output.toStdString();
    EXPECT_TRUE(report.value("audienceIsSecondOutput").toBool());
    EXPECT_TRUE(report.value("outputInFront").toBool());
    // sway keeps one full-screen window per workspace: a full-screen mask would take the output out of full screen.
    EXPECT_EQ(report.value("maskShown").toBool(), !sway) << output.toStdString();
    EXPECT_EQ(report.value("maskInFront").toBool(), !sway) << output.toStdString();
    EXPECT_EQ(report.value("outputUnderMask").toBool(), !sway);
    EXPECT_TRUE(report.value("outputInFrontAfterMask").toBool()) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, OutputCapture, ::testing::Values(Compositor::sway, Compositor::kwin),
                         [](const auto& info) { return info.param == Compositor::sway ? "Sway" : "KWin"; });

} // namespace
