#include "mpris/PrivateBus.hpp"

#include "support/RunTask.hpp"

#include <QFile>

#include <cmath>

QStringList FakePlayer::commandLine(const PrivateBus& bus, const QString& log, const QStringList& flags) {
    return QStringList{QStringLiteral(FAKE_MPRIS_PLAYER), QStringLiteral("--address"), bus.address(),
                       QStringLiteral("--log"), log} +
           flags;
}

FakePlayer::FakePlayer(const PrivateBus& bus, const QString& name, const QStringList& flags)
    : m_log(bus.folder() + u'/' + name + QStringLiteral(".log")) {
    const QStringList command = commandLine(bus, m_log, flags);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(command.front(), command.mid(1));
    if (!m_process.waitForStarted(5000))
        return;
    m_pid = m_process.processId();
    m_ready = waitUntil([this] { return logged(QStringLiteral("owner")) || logged(QStringLiteral("queued")); });
}

FakePlayer::~FakePlayer() {
    kill();
}

void FakePlayer::kill() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(3000);
}

std::vector<FakePlayer::Line> FakePlayer::lines() const {
    QFile file(m_log);
    std::vector<Line> lines;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    while (!file.atEnd()) {
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        const QStringList words = text.split(u' ');
        if (words.size() < 2)
            continue;
        lines.push_back({std::chrono::nanoseconds(words[0].toLongLong()), words[1], words.mid(2).join(u' ')});
    }
    return lines;
}

std::vector<FakePlayer::Line> FakePlayer::calls(const QString& call) const {
    std::vector<Line> found;
    for (Line& line : lines())
        if (line.call == call)
            found.push_back(std::move(line));
    return found;
}

std::vector<int> FakePlayer::volumesWritten() const {
    std::vector<int> volumes;
    for (const Line& line : calls(QStringLiteral("Volume")))
        volumes.push_back(int(std::lround(line.value.toDouble() * 100.0)));
    return volumes;
}
