#include "gnome/GnomeTestEnvironment.hpp"

#include "support/RunTask.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The audience mask on each of the shell's two monitors, opened as the handoff opens it in a Qt client native on
// Wayland: the shell shows it full screen on the monitor chosen, not on the one Qt or the shell would pick.
TEST(GnomeMask, CoversTheChosenMonitor) {
    if (const auto& reason = GnomeTestEnvironment::unavailableReason())
        GTEST_SKIP() << reason->toStdString();
    const std::pair<int, QSize> monitors[] = {{1, QSize(1024, 768)}, {0, QSize(1280, 720)}};
    for (const auto& [index, size] : monitors) {
        SCOPED_TRACE(index);
        const QString log = GnomeTestEnvironment::sessionRoot() + QStringLiteral("/mask-%1.log").arg(index);
        QProcess probe;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        probe.setProcessEnvironment(environment);
        probe.setProcessChannelMode(QProcess::ForwardedChannels);
        probe.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(GnomeTestEnvironment::maskProbeFlag), log, QString::number(index)});
        ASSERT_TRUE(probe.waitForStarted());
        QStringList lines;
        const QString covered = QStringLiteral("covered %1 %2").arg(size.width()).arg(size.height());
        EXPECT_TRUE(waitUntil(
            [&] {
                QFile file(log);
                lines = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n') : QStringList();
                return lines.contains(covered);
            },
            20s))
            << lines.join(u'|').toStdString();
        probe.kill();
        probe.waitForFinished();
    }
}

} // namespace
