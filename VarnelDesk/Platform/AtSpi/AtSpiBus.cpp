/*
 * Finds the accessibility bus through its launcher on the session bus, keeps a connection to it
 * and carries requests over it. check() reads the address and the enabled flag; status(),
 * schedule() and requestEnable() lead to it, directly or through a job on the menu queue. send()
 * and callAll() get their connection from accessibilityBus(), which connects again after the
 * address changed or the link went away. m_mutex guards the address, connection and process ids,
 * while the status is atomic, so the main thread can read the last one without waiting for a
 * request.
 */
#include "Platform/AtSpi/AtSpiBus.hpp"

#include "Platform/SessionKind.hpp"
#include "Runtime/MainThread.hpp"
#include "Runtime/QueueNames.hpp"
#include "Runtime/SerialQueue.hpp"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

using namespace std::chrono_literals;
using namespace AtSpiProtocol;

namespace {

const QString launcherService = QStringLiteral("org.a11y.Bus");
const QString launcherPath = QStringLiteral("/org/a11y/bus");

QDBusMessage disconnected() {
    return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), QString());
}

} // namespace

// An error, a reply without arguments and an empty array all give an empty list, so a caller that
// must tell failure from emptiness has to look at the reply type.
std::vector<std::pair<QString, QString>> AtSpiProtocol::references(const QDBusMessage& reply) {
    std::vector<std::pair<QString, QString>> result;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        if (!service.isEmpty() && path.path() != nullPath)
            result.emplace_back(service, path.path());
    }
    argument.endArray();
    return result;
}

AtSpiBus::AtSpiBus(QDBusConnection session) : globalExtents(!waylandDisplayNamed()), m_session(std::move(session)) {}

// Qt keeps a named connection in its own table until it is dropped by name, so releasing
// m_connection alone would leave it there. No lock is needed: jobs hold a strong reference while
// they run.
AtSpiBus::~AtSpiBus() {
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

AtSpiBus::Status AtSpiBus::check() {
    auto getAddress =
        QDBusMessage::createMethodCall(launcherService, launcherPath, launcherService, QStringLiteral("GetAddress"));
    // Long enough for the session bus to start the bus launcher.
    const auto found = firstArgument<QString>(m_session.call(getAddress, QDBus::Block, 5000));
    Status result = Status::unreachable;
    if (found && !found->isEmpty()) {
        auto get =
            QDBusMessage::createMethodCall(launcherService, launcherPath, propertiesInterface, QStringLiteral("Get"));
        get.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
        const auto enabled = firstArgument<QDBusVariant>(m_session.call(get, QDBus::Block, 2000));
        result = enabled && enabled->variant().toBool() ? Status::on : Status::off;
        std::lock_guard lock(m_mutex);
        // A different address makes the old connection useless, so it goes and the next request
        // opens a new one.
        if (*found != m_address) {
            m_address = *found;
            dropConnection();
        }
    }
    m_status = result;
    // Taken when the check has ended, so the 500 ms in schedule() and status() count from the
    // answer, however long the calls blocked.
    m_lastCheck = std::chrono::steady_clock::now().time_since_epoch().count();
    return result;
}

void AtSpiBus::refresh() {
    // requestEnable() may already have set the status to on, in which case a successful enabling
    // shows no difference here and a failed one does.
    const Status before = m_status;
    const Status after = check();
    if (after == before)
        return;
    postToMain([weak = weak_from_this()] {
        if (const auto bus = weak.lock(); bus && bus->m_notice)
            bus->m_notice->post();
    });
}

void AtSpiBus::schedule(bool force) {
    const auto since = std::chrono::steady_clock::now().time_since_epoch().count() - m_lastCheck;
    if (!force && std::chrono::steady_clock::duration(since) < 500ms)
        return;
    if (m_checkPending.exchange(true))
        return;
    SerialQueue::named(QueueNames::menus).post([weak = weak_from_this()] {
        if (const auto bus = weak.lock()) {
            // Cleared before the check starts, so a call made while it blocks can still queue
            // another.
            bus->m_checkPending = false;
            bus->refresh();
        }
    });
}

AtSpiBus::Status AtSpiBus::status() {
    if (isMainThread()) {
        schedule();
        return m_status;
    }
    const auto since = std::chrono::steady_clock::now().time_since_epoch().count() - m_lastCheck;
    if (m_status == Status::unknown || std::chrono::steady_clock::duration(since) >= 500ms)
        return check();
    return m_status;
}

// Answers at once from the status last read, before the job's result is known: on and off give
// true, unknown and unreachable give false, though the request is queued in each case.
bool AtSpiBus::requestEnable() {
    const Status before = m_status;
    SerialQueue::named(QueueNames::menus).post([weak = weak_from_this()] {
        const auto bus = weak.lock();
        if (!bus)
            return;
        auto set =
            QDBusMessage::createMethodCall(launcherService, launcherPath, propertiesInterface, QStringLiteral("Set"));
        set.setArguments(
            {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true))});
        bus->m_session.call(set, QDBus::Block, 5000);
        bus->refresh();
    });
    // The bus turns itself on when asked; a failure shows in the check that follows the request.
    if (before == Status::off)
        m_status = Status::on;
    return before == Status::on || before == Status::off;
}

// Callers hold m_mutex. The process ids go too, since a bus name is unique only within one bus and
// could mean another process on the next. A request under way has its own copy of the connection,
// which stays open until that copy is gone.
void AtSpiBus::dropConnection() {
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    m_connection.reset();
    m_connectionName.clear();
    m_pids.clear();
}

std::optional<QDBusConnection> AtSpiBus::accessibilityBus() {
    std::unique_lock lock(m_mutex);
    if (m_connection && m_connection->isConnected())
        return m_connection;
    dropConnection();
    if (m_address.isEmpty()) {
        // check() takes m_mutex itself, and the mutex is not recursive, so keeping it locked here
        // would deadlock.
        lock.unlock();
        check();
        lock.lock();
        if (m_address.isEmpty())
            return std::nullopt;
    }
    static std::atomic<int> serial{0};
    // A fresh number for each attempt, because Qt looks connections up by name and could hand back
    // an old one.
    m_connectionName = QStringLiteral("quorvel-atspi-%1").arg(++serial);
    auto made = QDBusConnection::connectToBus(m_address, m_connectionName);
    if (!made.isConnected()) {
        dropConnection();
        return std::nullopt;
    }
    m_connection = made;
    return m_connection;
}

QDBusMessage AtSpiBus::message(const QString& service, const QString& path, const QString& interface,
                               const QString& method, const QVariantList& arguments) {
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return message;
}

QDBusMessage AtSpiBus::send(const QDBusMessage& request) {
    const auto bus = accessibilityBus();
    if (!bus)
        return disconnected();
    ++m_requests;
    return bus->call(request, QDBus::Block, m_timeoutMs);
}

QDBusMessage AtSpiBus::call(const QString& service, const QString& path, const QString& interface,
                            const QString& method, const QVariantList& arguments) {
    return send(message(service, path, interface, method, arguments));
}

// The requests run side by side, so the wait is near that of the slowest answer and not the sum.
// Without a connection the result still has one error per message, so answers can be matched to
// requests by position.
std::vector<QDBusMessage> AtSpiBus::callAll(const std::vector<QDBusMessage>& messages) {
    const auto bus = accessibilityBus();
    if (!bus)
        return std::vector<QDBusMessage>(messages.size(), disconnected());
    std::vector<QDBusPendingCall> pending;
    pending.reserve(messages.size());
    for (const auto& message : messages) {
        ++m_requests;
        pending.push_back(bus->asyncCall(message, m_timeoutMs));
    }
    std::vector<QDBusMessage> replies;
    replies.reserve(messages.size());
    for (auto& call : pending) {
        call.waitForFinished();
        replies.push_back(call.reply());
    }
    return replies;
}

QDBusMessage AtSpiBus::pidMessage(const QString& service) {
    return message(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {service});
}

std::optional<pid_t> AtSpiBus::knownPid(const QString& service) {
    std::lock_guard lock(m_mutex);
    if (const auto found = m_pids.constFind(service); found != m_pids.cend())
        return *found;
    return std::nullopt;
}

void AtSpiBus::rememberPid(const QString& service, pid_t pid) {
    std::lock_guard lock(m_mutex);
    m_pids.insert(service, pid);
}

// The lock is not held during the request, so two threads may both ask and store the same answer.
// A failure is not stored; the next call asks again.
std::optional<pid_t> AtSpiBus::pidOf(const QString& service) {
    if (const auto known = knownPid(service))
        return known;
    const auto pid = firstArgument<uint>(send(pidMessage(service)));
    if (!pid)
        return std::nullopt;
    rememberPid(service, pid_t(*pid));
    return pid_t(*pid);
}
