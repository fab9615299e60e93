#include "Platform/Office/Impress/ImpressPresenter.hpp"

#include "Platform/Linux/ChildProcess.hpp"
#include "Platform/Linux/ProcessTable.hpp"
#include "Runtime/QueueNames.hpp"
#include "Runtime/SerialQueue.hpp"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The helper reads its own script first (its length on a line, then the text), so its command line stays short.
QString bootstrap() {
    return QStringLiteral("import sys;n=int(sys.stdin.buffer.readline());"
                          "exec(compile(sys.stdin.buffer.read(n),'quorvel-impress','exec'))");
}

QByteArray helperScript() {
    QFile file(QStringLiteral(":/impress_helper.py"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString kindName(PresenterRequest::Kind kind) {
    using Kind = PresenterRequest::Kind;
    switch (kind) {
    case Kind::start:
        return QStringLiteral("start");
    case Kind::next:
        return QStringLiteral("next");
    case Kind::previous:
        return QStringLiteral("previous");
    case Kind::stop:
        return QStringLiteral("stop");
    case Kind::stopAndWait:
        return QStringLiteral("stopAndWait");
    case Kind::goToSlide:
        return QStringLiteral("goToSlide");
    case Kind::playingProbe:
        return QStringLiteral("playingProbe");
    case Kind::stoppedProbe:
        return QStringLiteral("stoppedProbe");
    case Kind::openAndStart:
        return QStringLiteral("openAndStart");
    }
    Q_UNREACHABLE();
}

QJsonObject requestObject(const PresenterRequest& request) {
    QJsonObject object{{QStringLiteral("kind"), kindName(request.kind)}};
    if (request.kind == PresenterRequest::Kind::goToSlide)
        object.insert(QStringLiteral("slide"), request.slide);
    if (request.kind == PresenterRequest::Kind::openAndStart)
        object.insert(QStringLiteral("path"), request.path);
    return object;
}

bool sendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // No SIGPIPE from a helper that has gone: the failed send says so.
        const ssize_t n = ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd writable{fd, POLLOUT, 0};
            if (::poll(&writable, 1, 1000) <= 0)
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// The acceptor this program asks LibreOffice for, as its settings store it.
QString acceptorOf(const QString& pipeName) {
    return QStringLiteral("pipe,name=%1;urp;").arg(pipeName);
}

using StartSettings = ImpressPresenter::StartSettings;

StartSettings refused(QString sentence) {
    return {.verdict = StartSettings::Verdict::refused, .refusal = std::move(sentence)};
}

QString unreadableSettings(const QString& path, const QString& why) {
    return QStringLiteral("LibreOffice's settings %1 could not be read (%2), so Quorvel left them as they are.")
        .arg(path, why);
}

// The helper's rules for registrymodifications.xcu, which Turn On edits: valid UTF-8, well-formed to its end, no
// document type or entities, LibreOffice's items as its root. Its connection URL is the last
// /org.openoffice.Setup/Office ooSetupConnectionURL the file sets (the one LibreOffice takes), trimmed.
StartSettings judgedSettings(const QByteArray& data, const QString& path, const QString& acceptor) {
    static const QString registry = QStringLiteral("http://openoffice.org/2001/registry");
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoded only to be checked: the reader below takes the bytes.
    const QString decoded = utf8(data);
    if (utf8.hasError())
        return refused(
            QStringLiteral("LibreOffice's settings %1 are not valid UTF-8, so Quorvel left them as they are.").arg(path));
    QXmlStreamReader xml(data);
    int depth = 0;
    bool inOffice = false;
    bool inConnection = false;
    bool ended = false;
    QString text;
    std::optional<QString> connection;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            // LibreOffice never writes either; entities could make the file say anything.
            return refused(unreadableSettings(path, QStringLiteral("it declares a document type or entities")));
        case QXmlStreamReader::StartElement:
            if (depth == 0 && (xml.namespaceUri() != registry || xml.name() != QLatin1StringView("items")))
                return refused(unreadableSettings(path, QStringLiteral("it is not a LibreOffice settings file")));
            if (depth == 1)
                inOffice = xml.namespaceUri().isEmpty() && xml.name() == QLatin1StringView("item") &&
                           xml.attributes().value(registry, QStringLiteral("path")) ==
                               QLatin1StringView("/org.openoffice.Setup/Office");
            else if (depth == 2 && inOffice && xml.namespaceUri().isEmpty() &&
                     xml.name() == QLatin1StringView("prop") &&
                     xml.attributes().value(registry, QStringLiteral("name")) ==
                         QLatin1StringView("ooSetupConnectionURL")) {
                inConnection = true;
                text.clear();
            }
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (depth == 0)
                ended = true;
            else if (depth == 2 && inConnection) {
                connection = text.trimmed();
                inConnection = false;
            }
            break;
        case QXmlStreamReader::Characters:
            if (inConnection && depth == 4)
                text += xml.text();
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return refused(unreadableSettings(path, xml.errorString()));
    if (!ended)
        return refused(unreadableSettings(path, QStringLiteral("it ends early")));
    return {.verdict = connection == acceptor ? StartSettings::Verdict::accepts : StartSettings::Verdict::turnOnWrites,
            .refusal = {}};
}

} // namespace

QString ImpressPresenter::Options::profileFolder() const {
    static const QLatin1StringView installation("-env:UserInstallation=");
    for (const QString& argument : sofficeArguments) {
        if (argument.startsWith(installation))
            return QUrl(argument.mid(installation.size())).toLocalFile();
    }
    QString configuration = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configuration.isEmpty())
        configuration = QDir::homePath() + QStringLiteral("/.config");
    return configuration + QStringLiteral("/libreoffice/4");
}

struct ImpressPresenter::Helper {
    // The script is read here, where the presenter is made: a request still running while the process exits must
    // not reach the program's resources as they are torn down.
    explicit Helper(Options given) : options(std::move(given)), script(helperScript()) {}
    ~Helper() { stop(); }

    // The answer's object, or the sentence of what went wrong on our side.
    using Answer = std::variant<QJsonObject, QString>;

    Answer ask(QJsonObject request) {
        std::lock_guard lock(mutex);
        // Each request carries an id its answer must repeat: a line that is not that answer is the helper failing.
        const qint64 id = ++lastId;
        request.insert(QStringLiteral("id"), id);
        const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
        // A helper that died while idle never saw the request: start another and send it there.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!isRunning()) {
                if (auto failure = start())
                    return *failure;
            }
            if (sendAll(socket, line))
                return awaitAnswer(id);
            stop();
        }
        return helperStoppedText;
    }

    bool isRunning() const { return child && child->peek() == ChildProcess::Peek::running && socket >= 0; }

    std::optional<QString> start() {
        stop();
        if (script.isEmpty())
            return QStringLiteral("Quorvel's Impress helper is missing from this build.");
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return QStringLiteral("Quorvel could not start its Impress helper: %1.")
                .arg(ChildProcesses::errorText(errno));
        QStringList arguments{QStringLiteral("-I"), QStringLiteral("-c"), bootstrap(),
                              options.pipeName,     options.soffice,      options.profileFolder()};
        arguments.append(options.sofficeArguments);
        auto started = ChildProcess::start({.executable = options.python,
                                            .arguments = arguments,
                                            .environment = std::nullopt,
                                            .outputFd = ends[1],
                                            .errorFd = -1,
                                            .ownProcessGroup = true,
                                            .inputFd = ends[1]});
        ::close(ends[1]);
        if (auto* failure = std::get_if<ChildProcess::StartError>(&started)) {
            ::close(ends[0]);
            return ChildProcesses::startErrorText(options.python, *failure);
        }
        child.emplace(std::move(std::get<ChildProcess>(started)));
        socket = ends[0];
        ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
        buffered.clear();
        scanned = 0;
        if (!sendAll(socket, QByteArray::number(script.size()) + '\n' + script)) {
            stop();
            return helperStoppedText;
        }
        return std::nullopt;
    }

    // Ends the helper and its process group; LibreOffice runs in a session of its own and is never touched.
    void stop() {
        if (socket >= 0)
            ::close(std::exchange(socket, -1));
        if (child) {
            if (child->peek() == ChildProcess::Peek::running)
                child->signalGroup(SIGKILL);
            child->reap();
            child.reset();
        }
        buffered.clear();
        scanned = 0;
    }

    Answer awaitAnswer(qint64 id) {
        const auto deadline = Clock::now() + options.timeout;
        while (true) {
            // Only the bytes that came since the last look are searched: a long reply is read in linear time.
            if (const auto end = buffered.indexOf('\n', scanned); end >= 0) {
                const QByteArray line = buffered.left(end);
                buffered.remove(0, end + 1);
                scanned = 0;
                if (auto answer = answerTo(id, line))
                    return *answer;
                stop();
                return helperFailedText;
            }
            scanned = buffered.size();
            if (buffered.size() > maximumReply) {
                stop();
                return helperFailedText;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                // Whatever the request was doing, it is ended with the helper; the next one starts afresh.
                stop();
                return timedOutText(options.timeout);
            }
            pollfd readable{socket, POLLIN, 0};
            const int ready = ::poll(&readable, 1, int(std::min<qint64>(left.count(), 1000)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                continue;
            char chunk[65536];
            const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                // It died before answering: the request's effect is unknown, never a success.
                stop();
                return helperStoppedText;
            }
            buffered.append(chunk, n);
        }
    }

    // The answer to request `id`: an object repeating the id, with either "ok": true or an "error" sentence.
    static std::optional<QJsonObject> answerTo(qint64 id, const QByteArray& line) {
        QJsonParseError parsed{};
        const auto document = QJsonDocument::fromJson(line, &parsed);
        if (parsed.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        QJsonObject object = document.object();
        const QJsonValue answered = object.value(QStringLiteral("id"));
        if (!answered.isDouble() || answered.toDouble() != double(id))
            return std::nullopt;
        const QJsonValue error = object.value(QStringLiteral("error"));
        const bool succeeded = object.value(QStringLiteral("ok")) == QJsonValue(true) && error.isUndefined();
        if (!succeeded &&
            !(error.isString() && !error.toString().isEmpty() && object.value(QStringLiteral("ok")).isUndefined()))
            return std::nullopt;
        return object;
    }

    static constexpr qsizetype maximumReply = 1 << 20;

    const Options options;
    const QByteArray script;
    std::mutex mutex;
    std::optional<ChildProcess> child;
    int socket = -1;
    QByteArray buffered;
    qsizetype scanned = 0;
    qint64 lastId = 0;
};

namespace {

SerialQueue& impressQueue() {
    return SerialQueue::named(QueueNames::impress);
}

std::optional<QString> errorOf(const std::variant<QJsonObject, QString>& answer) {
    if (const auto* failure = std::get_if<QString>(&answer))
        return *failure;
    const QJsonObject& object = std::get<QJsonObject>(answer);
    if (const auto error = object.value(QStringLiteral("error")); error.isString())
        return error.toString();
    return std::nullopt;
}

} // namespace

ImpressPresenter& ImpressPresenter::shared() {
    // Kept for the whole process: a queue thread may still use it at exit.
    static auto* const instance = new ImpressPresenter;
    return *instance;
}

ImpressPresenter::ImpressPresenter() : ImpressPresenter(Options()) {}

ImpressPresenter::ImpressPresenter(Options options) : m_helper(std::make_shared<Helper>(std::move(options))) {}

ImpressPresenter::~ImpressPresenter() = default;

std::optional<QString> ImpressPresenter::performNow(const PresenterRequest& request) {
    return errorOf(m_helper->ask(requestObject(request)));
}

Presenter::ControlState ImpressPresenter::controlStateNow() {
    const auto answer = m_helper->ask({{QStringLiteral("kind"), QStringLiteral("state")}});
    const auto* object = std::get_if<QJsonObject>(&answer);
    const QString state = object ? object->value(QStringLiteral("state")).toString() : QString();
    if (state == QLatin1StringView("connected"))
        return ControlState::connected;
    if (state == QLatin1StringView("notAccepting"))
        return ControlState::notAccepting;
    if (state == QLatin1StringView("notRunning"))
        return acceptsAtStart() ? ControlState::acceptsAtStart : ControlState::notRunning;
    return ControlState::unavailable;
}

std::optional<ImpressPresenter::TurnOnRefusal> ImpressPresenter::turnOnControlNow(bool replaceOwnAcceptor) {
    const auto answer = m_helper->ask(
        {{QStringLiteral("kind"), QStringLiteral("turnOnControl")}, {QStringLiteral("replace"), replaceOwnAcceptor}});
    if (const auto* object = std::get_if<QJsonObject>(&answer)) {
        if (const auto acceptor = object->value(QStringLiteral("acceptor")); acceptor.isString())
            return TurnOnRefusal{ownAcceptorText(acceptor.toString()), acceptor.toString()};
    }
    if (auto failure = errorOf(answer))
        return TurnOnRefusal{std::move(*failure), std::nullopt};
    return std::nullopt;
}

QString ImpressPresenter::timedOutText(std::chrono::milliseconds timeout) {
    // Whole seconds as they are, anything finer to a tenth, whatever the locale.
    char digits[32];
    const double seconds = double(timeout.count()) / 1000.0;
    const auto end = timeout.count() % 1000 == 0
                         ? std::to_chars(digits, digits + sizeof digits, timeout.count() / 1000).ptr
                         : std::to_chars(digits, digits + sizeof digits, seconds, std::chars_format::fixed, 1).ptr;
    const QString amount = QString::fromLatin1(digits, end - digits);
    return QStringLiteral("Impress did not answer within %1 %2.")
        .arg(amount, amount == QLatin1StringView("1") ? QStringLiteral("second") : QStringLiteral("seconds"));
}

QString ImpressPresenter::ownAcceptorText(const QString& acceptor) {
    return QStringLiteral("LibreOffice already accepts connections as \u201c%1\u201d, which Quorvel did not set, so it "
                          "was left as it is.")
        .arg(acceptor);
}

bool ImpressPresenter::isRunning() const {
    static const QLatin1StringView installation("-env:UserInstallation=");
    const auto profileOf = [](const QStringList& arguments) {
        QString profile;
        for (const QString& argument : arguments) {
            if (argument.startsWith(installation))
                profile = argument;
        }
        return profile;
    };
    // The profile argument soffice is given, or none for the user's own profile: as the helper tells its office.
    const QString profile = profileOf(options().sofficeArguments);
    for (const auto& process : ProcessTable::userProcesses()) {
        if (process.command != QLatin1StringView("soffice.bin"))
            continue;
        // An office that has ended but is not yet reaped (a zombie) has no command line: it runs no more.
        const QStringList arguments = ProcessTable::commandLine(process.pid);
        if (!arguments.isEmpty() && profileOf(arguments) == profile)
            return true;
    }
    return false;
}

ImpressPresenter::StartSettings ImpressPresenter::startSettings() const {
    const QString path = options().profileFolder() + QStringLiteral("/user/registrymodifications.xcu");
    // A link is read at its target, as Turn On writes it; a dangling one is a file Turn On creates.
    QByteArray resolved = QFile::encodeName(path);
    char target[PATH_MAX];
    if (::realpath(resolved.constData(), target) != nullptr)
        resolved = target;
    else if (errno == ENOENT)
        return {};
    // Else opening it says why it cannot be read.
    const QString real = QFile::decodeName(resolved);
    const auto unreadable = [&](int error) {
        return refused(QStringLiteral("Could not read LibreOffice's settings %1: %2.")
                           .arg(real, QString::fromLocal8Bit(std::strerror(error))));
    };
    // Opened without blocking, and read only when it is a regular file: a FIFO in its place must not hang the probe.
    const int fd = ::open(resolved.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? StartSettings{} : unreadable(errno);
    const auto close = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return unreadable(errno);
    if (!S_ISREG(info.st_mode))
        return refused(
            QStringLiteral("LibreOffice's settings %1 are not a regular file, so Quorvel left them as they are.")
                .arg(real));
    if (info.st_size > settingsLimit)
        return refused(QStringLiteral("LibreOffice's settings %1 are too large to be LibreOffice's, so Quorvel left "
                                      "them as they are.")
                           .arg(real));
    QByteArray data;
    char chunk[65536];
    while (true) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return unreadable(errno);
        if (n == 0)
            break;
        // A file that grows while it is read is held to the same limit.
        if (data.size() + n > settingsLimit)
            return refused(QStringLiteral("LibreOffice's settings %1 are too large to be LibreOffice's, so Quorvel "
                                          "left them as they are.")
                               .arg(real));
        data.append(chunk, n);
    }
    return judgedSettings(data, path, acceptorOf(options().pipeName));
}

const ImpressPresenter::Options& ImpressPresenter::options() const {
    return m_helper->options;
}

qint64 ImpressPresenter::helperProcessId() const {
    std::lock_guard lock(m_helper->mutex);
    return m_helper->isRunning() ? m_helper->child->pid() : 0;
}

QCoro::Task<std::optional<QString>> ImpressPresenter::perform(PresenterRequest request) {
    auto job = [helper = m_helper, request = std::move(request)] {
        return errorOf(helper->ask(requestObject(request)));
    };
    co_return co_await impressQueue().run(std::move(job));
}

QCoro::Task<Presenter::ControlState> ImpressPresenter::controlState() {
    auto job = [this] { return controlStateNow(); };
    co_return co_await impressQueue().run(std::move(job));
}

QCoro::Task<std::optional<ImpressPresenter::TurnOnRefusal>> ImpressPresenter::turnOnControl(bool replaceOwnAcceptor) {
    auto job = [this, replaceOwnAcceptor] { return turnOnControlNow(replaceOwnAcceptor); };
    co_return co_await impressQueue().run(std::move(job));
}
