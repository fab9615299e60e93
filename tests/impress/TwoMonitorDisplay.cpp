#include "impress/TwoMonitorDisplay.hpp"

#include "Platform/X11/X11Desktop.hpp"
#include "support/FreeDisplay.hpp"
#include "support/RunTask.hpp"

#include <QStandardPaths>

std::optional<QString> TwoMonitorDisplay::missing() {
    for (const char* program : {"Xvfb", "xrandr", "openbox"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(QString::fromLatin1(program));
    }
    return std::nullopt;
}

TwoMonitorDisplay::TwoMonitorDisplay() = default;

TwoMonitorDisplay::~TwoMonitorDisplay() {
    for (QProcess* process : {&m_manager, &m_server}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
}

bool TwoMonitorDisplay::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_name));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (process.waitForFinished(10'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    m_error = QStringLiteral("%1 %2 failed: %3")
                  .arg(program, arguments.join(u' '), QString::fromUtf8(process.readAllStandardError()).trimmed());
    return false;
}

bool TwoMonitorDisplay::start() {
    const auto display =
        startOnFreeDisplay(m_server,
                           {QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("3840x1080x24"),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")},
                           m_error);
    if (!display)
        return false;
    m_name = *display;
    if (!run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("LEFT"),
                                        QStringLiteral("1920/508x1080/286+0+0"), QStringLiteral("screen")}) ||
        !run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("RIGHT"),
                                        QStringLiteral("1920/508x1080/286+1920+0"), QStringLiteral("none")}))
        return false;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_name));
    m_manager.setProcessEnvironment(environment);
    m_manager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    const X11Desktop desktop(m_name);
    if (!m_manager.waitForStarted(5000) ||
        !waitUntil([&] { return desktop.hasWindowManager(); }, std::chrono::seconds(30))) {
        m_error = QStringLiteral("openbox did not take over the screen");
        return false;
    }
    return true;
}
