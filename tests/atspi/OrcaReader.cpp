#include "atspi/OrcaReader.hpp"

#include "atspi/PrivateBus.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

OrcaReader::~OrcaReader() {
    stop();
}

std::optional<QString> OrcaReader::start() {
    if (!QFileInfo::exists(QString::fromLatin1(orcaPath)) || !QFileInfo::exists(QString::fromLatin1(speechPath)))
        return QStringLiteral("Orca or speech-dispatcher is not installed (scripts/setup installs them for the tests)");
    if (!m_root.isValid())
        return QStringLiteral("no temporary folder");
    const QString home = m_root.filePath(QStringLiteral("home"));
    const QString speechConfig = m_root.filePath(QStringLiteral("speech"));
    const QString socket = m_root.filePath(QStringLiteral("speechd.sock"));
    QDir().mkpath(home);
    QDir().mkpath(speechConfig + QStringLiteral("/modules"));
    if (!writeFile(speechConfig + QStringLiteral("/speechd.conf"),
                   "AddModule \"dummy\" \"sd_dummy\" \"\"\nDefaultModule dummy\n"
                   // No sound card is needed: ALSA's null device takes what the dummy voice plays.
                   "AudioOutputMethod \"alsa\"\nAudioALSADevice \"null\"\n"))
        return QStringLiteral("could not write speech-dispatcher's configuration");

    // Everything of the machine's user stays out: HOME, configuration, data and the speech socket are the run's own.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("SPEECHD_ADDRESS"), QStringLiteral("unix_socket:") + socket);
    QList<QByteArray> entries;
    for (const QString& entry : environment.toStringList())
        entries.append(entry.toUtf8());

    ChildProcess::Launch speech;
    speech.executable = QString::fromLatin1(speechPath);
    speech.arguments = {QStringLiteral("--run-single"),
                        QStringLiteral("--timeout"),
                        QStringLiteral("0"),
                        QStringLiteral("--communication-method"),
                        QStringLiteral("unix_socket"),
                        QStringLiteral("--socket-path"),
                        socket,
                        QStringLiteral("--config-dir"),
                        speechConfig};
    speech.environment = entries;
    speech.ownProcessGroup = true;
    auto started = ChildProcess::start(speech);
    if (!std::holds_alternative<ChildProcess>(started))
        return QStringLiteral("speech-dispatcher did not start");
    m_speech.emplace(std::move(std::get<ChildProcess>(started)));
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 20000))
        return QStringLiteral("speech-dispatcher did not open its socket");

    m_terminal = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_terminal < 0 || grantpt(m_terminal) != 0 || unlockpt(m_terminal) != 0)
        return QStringLiteral("no terminal for Orca's log");
    const QString logPath = QString::fromLocal8Bit(ptsname(m_terminal));
    termios raw{};
    tcgetattr(m_terminal, &raw);
    cfmakeraw(&raw);
    tcsetattr(m_terminal, TCSANOW, &raw);
    // Read as it comes, so that Orca never waits on a full terminal.
    m_logReady = std::make_unique<QSocketNotifier>(m_terminal, QSocketNotifier::Read);
    QObject::connect(m_logReady.get(), &QSocketNotifier::activated, m_logReady.get(), [this] { readLog(); });

    ChildProcess::Launch orca;
    orca.executable = QString::fromLatin1(orcaPath);
    orca.arguments = {QStringLiteral("--debug-file=") + logPath};
    orca.environment = entries;
    orca.ownProcessGroup = true;
    auto reader = ChildProcess::start(orca);
    if (!std::holds_alternative<ChildProcess>(reader))
        return QStringLiteral("Orca did not start");
    m_orca.emplace(std::move(std::get<ChildProcess>(reader)));
    if (!QTest::qWaitFor([&] { return utterances().contains(QStringLiteral("Screen reader on.")); }, 60000))
        return QStringLiteral("Orca did not say it is on");
    return std::nullopt;
}

void OrcaReader::readLog() {
    char buffer[65536];
    for (ssize_t got; (got = read(m_terminal, buffer, sizeof buffer)) > 0;)
        m_log.append(buffer, got);
}

QStringList OrcaReader::utterances() const {
    static const QRegularExpression spoken(QStringLiteral("SPEECH OUTPUT: '(.*?)'(?:\\{| voice=|$)"));
    QStringList said;
    for (const QByteArray& line : m_log.split('\n')) {
        const auto match = spoken.match(QString::fromUtf8(line));
        if (match.hasMatch())
            said.append(match.captured(1));
    }
    return said;
}

bool OrcaReader::waitToSay(const QString& text, int timeoutMs) const {
    const auto holds = [&] {
        const QStringList said = sinceMark();
        return std::any_of(said.cbegin(), said.cend(), [&](const QString& line) { return line.contains(text); });
    };
    return QTest::qWaitFor(holds, timeoutMs);
}

void OrcaReader::stop() {
    PrivateBus::stopGroup(m_orca);
    PrivateBus::stopGroup(m_speech);
    m_logReady.reset();
    if (m_terminal >= 0)
        close(m_terminal);
    m_terminal = -1;
}
