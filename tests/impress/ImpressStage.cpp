/*
 * Drives a real LibreOffice from a test process by way of child processes, environment variables
 * and /proc. prepare() has to succeed first: it sets the variables that later children inherit and
 * fills the profile that the office starts with. The office runs detached, so nothing here holds a
 * handle to it; it is found again by the profile argument on its command line. Questions about its
 * documents go to a Python script, run as a separate process that is given the stage's pipe name
 * and answers in JSON. Teardown ends the office before the bus it may be using.
 */
#include "impress/ImpressStage.hpp"

#include "Platform/Office/Impress/ImpressPresenter.hpp"
#include "support/RunTask.hpp"
#include "support/SessionBusConfiguration.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <utility>

#include <signal.h>
#include <unistd.h>

namespace {

const QString soffice = QStringLiteral("/usr/bin/soffice");
// The system interpreter by full path, because missing() looks for uno.py among that interpreter's
// packages; another Python found first on PATH might not have it.
const QString python = QStringLiteral("/usr/bin/python3");

// What a user's profile holds after the first start, so the office opens straight to the document: no Tip of the Day,
// no release-notes or donation infobar, no template chooser, no recovery of a killed run, and no Java search.
const char* const firstStartDone = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowLinkWarningDialog" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Java"><prop oor:name="Enable" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Impress/Misc"><prop oor:name="StartWithTemplate" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Recovery/RecoveryInfo"><prop oor:name="Enabled" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Recovery/AutoSave"><prop oor:name="Enabled" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Setup/Office"><prop oor:name="ooSetupInstCompleted" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Setup/Office"><prop oor:name="FirstStartWizardCompleted" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>%1</value></prop></item>
<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="LastTimeGetInvolvedShown" oor:op="fuse"><value>4102444800</value></prop></item>
<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="LastTimeDonateShown" oor:op="fuse"><value>4102444800</value></prop></item>
</oor:items>
)";

// The installed office's "major.minor", which the release-notes infobar compares with the profile's last version.
QString officeVersion() {
    // Blocks for up to a minute. An office that fails to start or prints no version yields an
    // empty string, which writeProfile() reports as an error.
    QProcess process;
    process.start(soffice, {QStringLiteral("--version")});
    process.waitForFinished(60'000);
    static const QRegularExpression version(QStringLiteral("(\\d+\\.\\d+)\\.\\d"));
    return version.match(QString::fromUtf8(process.readAllStandardOutput())).captured(1);
}

QString fixtureScript() {
    // The macro must expand to a string literal, since it is joined to the path at compile time.
    return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/impress/impress_fixture.py");
}

} // namespace

std::optional<QString> ImpressStage::missing(bool needsX) {
    if (!QFileInfo::exists(soffice))
        return QStringLiteral("LibreOffice Impress is not installed (scripts/setup installs libreoffice-impress)");
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/python3/dist-packages/uno.py")))
        return QStringLiteral("python3-uno is not installed (scripts/setup installs it)");
    // An empty DISPLAY counts the same as an unset one.
    if (needsX && qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no X server: a slide show needs one (scripts/test runs the suite under xvfb-run)");
    return std::nullopt;
}

// The process id keeps test processes running side by side apart, as their pipes' sockets all lie
// in /tmp and not in the stage's folder. Two stages within one process would share a name.
ImpressStage::ImpressStage(QByteArray vclPlugin, bool ownBus)
    : m_pipe(QStringLiteral("quorvel-test-%1").arg(::getpid())), m_vclPlugin(std::move(vclPlugin)), m_ownBus(ownBus) {}

// The office has to be gone before the members are destroyed, because m_folder then deletes the
// profile it runs on. m_folder is declared first and so destroyed last, after m_bus.
ImpressStage::~ImpressStage() {
    quitOffice();
    // An office ended by a signal leaves its pipe's socket behind.
    QFile::remove(socketPath());
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.kill();
        m_bus.waitForFinished(3000);
    }
}

// Changes the environment of the test process itself, not just of the office, and nothing here
// restores it.
bool ImpressStage::prepare() {
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString home = m_folder.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    // These come before writeProfile() because that already runs soffice once, to ask its version,
    // and this run should see the temporary HOME too.
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("SAL_USE_VCLPLUGIN", m_vclPlugin);
    if (!m_ownBus)
        return writeProfile();
    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    file.write(sessionBusConfiguration(m_folder.path()));
    // Closing flushes the configuration to disk before the daemon reads it.
    file.close();
    // --nofork keeps the daemon a direct child, so that the destructor can kill it through m_bus.
    // --print-address=1 sends its address to standard output, which is read below.
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    // Waits for a whole line, since the address may arrive in pieces. The loop also ends when
    // nothing more comes for five seconds or the daemon exits; the empty check below then catches
    // a missing address.
    while (!m_bus.canReadLine() && m_bus.waitForReadyRead(5000)) {
    }
    const QByteArray address = m_bus.readLine().trimmed();
    if (address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return writeProfile();
}

bool ImpressStage::writeProfile() {
    const QString version = officeVersion();
    QDir().mkpath(profileFolder() + QStringLiteral("/user"));
    QFile settings(profileFolder() + QStringLiteral("/user/registrymodifications.xcu"));
    // The version is tested first, so no settings file is created when it is unknown. It fills the
    // template's single %1.
    if (version.isEmpty() || !settings.open(QIODevice::WriteOnly) ||
        settings.write(QString::fromUtf8(firstStartDone).arg(version).toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write the test profile's first-start settings (office version \"%1\")")
                      .arg(version);
        return false;
    }
    return true;
}

QStringList ImpressStage::profileArguments() const {
    return {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileFolder()).toString()};
}

QString ImpressStage::socketPath() const {
    // User 1000 and test process 4321 give /tmp/OSL_PIPE_1000_quorvel-test-4321.
    return QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(::getuid()).arg(m_pipe);
}

bool ImpressStage::startOffice(const QString& document) {
    QStringList arguments = profileArguments();
    arguments << QStringLiteral("--norestore") << QStringLiteral("--nologo") << document;
    // Success here means only that the launcher started; the process to wait for is soffice.bin,
    // which appears later.
    if (!QProcess::startDetached(soffice, arguments))
        return false;
    // Its document may still be loading then: the tests wait for it over their own connection.
    return waitUntil([this] { return !officeProcesses().isEmpty(); }, std::chrono::seconds(30));
}

::testing::AssertionResult ImpressStage::openDeck(const QString& path, ImpressPresenter& presenter) {
    // Long enough for an office on a loaded machine; each wait ends as soon as its event comes.
    constexpr auto deadline = std::chrono::seconds(60);
    if (!startOffice(path))
        return ::testing::AssertionFailure() << "LibreOffice did not start with " << path.toStdString();
    // Declared outside the probe so that the failure message can quote the last refusal.
    std::optional<QString> refusal;
    const auto probe = [&] {
        refusal = presenter.performNow({.kind = PresenterRequest::Kind::stoppedProbe, .slide = 0, .path = {}});
        return !refusal.has_value();
    };
    // The probe goes first because the office starts without an acceptor: document() below reads
    // over the same pipe and finds nothing until the office accepts there.
    if (!waitUntil(probe, deadline))
        return ::testing::AssertionFailure() << "the office took no probe over the pipe: " << refusal->toStdString();
    const QString name = QFileInfo(path).fileName();
    // Each poll runs the fixture script afresh, and the failure text asks once more for what the
    // office shows at that moment.
    if (!waitUntil([&] { return !document(name).isEmpty(); }, deadline))
        return ::testing::AssertionFailure() << name.toStdString() << " did not open; the office showed "
                                             << QJsonDocument(state()).toJson(QJsonDocument::Compact).toStdString();
    return ::testing::AssertionSuccess();
}

// Asks with SIGTERM and allows ten seconds before SIGKILL. The processes are listed again before
// the second signal, so that only those still running get it. With no office running it sends
// nothing.
void ImpressStage::quitOffice() {
    for (const qint64 pid : officeProcesses())
        ::kill(pid_t(pid), SIGTERM);
    if (!waitUntil([this] { return officeProcesses().isEmpty(); }, std::chrono::seconds(10))) {
        for (const qint64 pid : officeProcesses())
            ::kill(pid_t(pid), SIGKILL);
        waitUntil([this] { return officeProcesses().isEmpty(); }, std::chrono::seconds(5));
    }
}

QList<qint64> ImpressStage::officeProcesses() const {
    const QByteArray profile = profileArguments().front().toUtf8();
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // Skips entries such as "self" and "net", which are not processes, and the processes of
        // other users. A process that ended since the listing drops out here or when its files
        // fail to open.
        if (!number || QFileInfo(QStringLiteral("/proc/") + entry).ownerId() != ::getuid())
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
        // Arguments in cmdline are separated by NUL bytes. Splitting there compares whole
        // arguments, so a profile path that merely begins like this one does not match.
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // Only the stage's own office: a LibreOffice the user runs is never touched.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "soffice.bin" &&
            commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().split('\0').contains(profile))
            found.append(pid);
    }
    return found;
}

namespace {

// The inodes of the sockets a process holds open.
QSet<QString> socketsOf(qint64 pid) {
    QSet<QString> sockets;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // A socket's link points to no real file, and QDir lists such broken links only with the
    // System filter.
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // Qt makes the link's target absolute, as in "/proc/4321/fd/socket:[48213]", hence the
        // search for "socket:[" anywhere in it. Cutting at the bracket leaves "48213]", and
        // dropping the last character leaves the inode.
        const QString target = QFile::symLinkTarget(fds + u'/' + fd);
        if (target.contains(QLatin1StringView("socket:[")))
            sockets.insert(target.section(u'[', 1).chopped(1));
    }
    return sockets;
}

} // namespace

// Matches the kernel's table of Unix sockets against the inodes the stage's processes hold. The
// name alone would not do, because another LibreOffice of the user has a pipe with the same
// prefix.
bool ImpressStage::officeListensForSecondStarts() const {
    QSet<QString> sockets;
    for (const qint64 pid : officeProcesses())
        sockets.unite(socketsOf(pid));
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // Skips the row of column titles.
    table.readLine();
    while (!table.atEnd()) {
        // Num RefCount Protocol Flags Type St Inode Path; state 01 with the accepting flag is a listening socket.
        const QStringList fields = QString::fromLatin1(table.readLine()).simplified().split(u' ');
        // The size check comes first because unnamed sockets have no path, and their rows end
        // after the inode at index 6.
        if (fields.size() > 7 && fields.at(3) == QLatin1StringView("00010000") && sockets.contains(fields.at(6)) &&
            fields.at(7).contains(QLatin1StringView("SingleOfficeIPC_")))
            return true;
    }
    return false;
}

QString ImpressStage::deck(const QString& name, int slides) {
    const QString path = m_folder.filePath(name);
    // No pipe name is passed here, unlike for the script's other commands, so a deck can be
    // written before any office runs.
    fixture({QStringLiteral("deck"), path, QString::number(slides)});
    return path;
}

QString ImpressStage::protectedDeck(const QString& name) {
    const QString path = m_folder.filePath(name);
    // Needs an office that already accepts on the pipe. For "a.odp" the plain source stays in the
    // stage folder as "unlocked-a.odp".
    fixture({QStringLiteral("protect"), m_pipe, deck(QStringLiteral("unlocked-") + name), path,
             QStringLiteral("open sesame")});
    return path;
}

QString ImpressStage::fixture(const QStringList& arguments) {
    QProcess process;
    // -I isolates Python from PYTHON* variables and the user's own packages, so the test
    // environment cannot change what the script imports.
    process.start(python, QStringList{QStringLiteral("-I"), fixtureScript()} + arguments);
    // A script that fails or outlasts 20 seconds is not reported as such: callers see whatever it
    // printed, often an empty string.
    process.waitForFinished(20'000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QJsonArray ImpressStage::state() {
    // Output that is not a JSON array gives an empty array, so an unreachable office looks the
    // same as one with no presentation open.
    return QJsonDocument::fromJson(fixture({QStringLiteral("state"), m_pipe}).toUtf8()).array();
}

QJsonObject ImpressStage::document(const QString& fileName) {
    for (const auto& entry : state()) {
        const QJsonObject object = entry.toObject();
        // The leading slash makes the whole file name count: "a.odp" does not match a URL ending
        // in "/unlocked-a.odp".
        if (object.value(QStringLiteral("url")).toString().endsWith(u'/' + fileName))
            return object;
    }
    return {};
}

void ImpressStage::closeDocuments() {
    fixture({QStringLiteral("close"), m_pipe});
}

// The caller owns the running watcher and hands it to shows() for the result. Returning null
// destroys the QProcess, which kills a script that had started.
std::unique_ptr<QProcess> ImpressStage::watchShows(const QString& fileName) {
    auto watcher = std::make_unique<QProcess>();
    watcher->start(python, {QStringLiteral("-I"), fixtureScript(), QStringLiteral("watch"), m_pipe, fileName});
    // It listens once it has said so.
    while (!watcher->canReadLine())
        if (!watcher->waitForReadyRead(20'000))
            return nullptr;
    // Reading this line also removes it from the output, leaving only JSON for shows() to parse.
    if (watcher->readLine().trimmed() != "ready")
        return nullptr;
    return watcher;
}

QJsonObject ImpressStage::shows(QProcess& watcher) {
    // Closing the script's standard input is the only signal it gets to stop and report, so it has
    // to come before the wait. A watcher can therefore be asked just once.
    watcher.closeWriteChannel();
    watcher.waitForFinished(20'000);
    return QJsonDocument::fromJson(watcher.readAllStandardOutput()).object();
}

// Counts only sockets held by `pid` itself, not those of the user's other processes.
bool ImpressStage::anyTcpListener(qint64 pid) {
    const QSet<QString> sockets = socketsOf(pid);
    for (const QString& table : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        QFile file(table);
        // A table that cannot be opened is passed over, as tcp6 may be absent where the kernel has
        // no IPv6.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine();
        while (!file.atEnd()) {
            // The rows are padded with spaces; simplified() reduces each run to one, which keeps
            // the field positions fixed.
            const QStringList fields = QString::fromLatin1(file.readLine()).simplified().split(u' ');
            // State 0A is LISTEN; the tenth field is the socket's inode.
            if (fields.size() > 9 && fields.at(3) == QLatin1StringView("0A") && sockets.contains(fields.at(9)))
                return true;
        }
    }
    return false;
}
