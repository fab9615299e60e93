#pragma once

#include "Runtime/Notice.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

// The D-Bus names of the accessibility bus and how its replies are read. Pure; any thread.
namespace AtSpiProtocol {

inline const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
inline const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");
inline const QString componentInterface = QStringLiteral("org.a11y.atspi.Component");
inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
inline const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
inline const QString nullPath = QStringLiteral("/org/a11y/atspi/null");

template <class T> std::optional<T> firstArgument(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<T>(value.value<QDBusArgument>());
    if (!value.canConvert<T>())
        return std::nullopt;
    return value.value<T>();
}

// The (bus name, object path) pairs of an a(so) reply, without the null object.
std::vector<std::pair<QString, QString>> references(const QDBusMessage& reply);

} // namespace AtSpiProtocol

// The way to the accessibility bus (AT-SPI2): found through org.a11y.Bus on the session bus, enabled there, and
// connected on first use and again after it went away. It remembers whether the bus runs and is enabled, and each
// application's process by its bus name. Shared with the jobs that check it, so it outlives its owner when a job is
// still running.
//
// On the main thread status() answers the one last read and starts a fresh check on the queue "varnel.desk.menus",
// which posts the notice when the answer differs; elsewhere it reads a current one. Requests block: off the main
// thread. Any thread otherwise.
class AtSpiBus final : public std::enable_shared_from_this<AtSpiBus> {
public:
    enum class Status { unknown, unreachable, off, on };

    // Over this process's session bus or a test's own; make it with std::make_shared.
    explicit AtSpiBus(QDBusConnection session);
    ~AtSpiBus();

    // On X11 a window's extents in screen coordinates are global; a native Wayland client knows only its own
    // surface, so there a window's place is unknown rather than a false one.
    const bool globalExtents;

    // Posted on the main thread when the answer changes. Set and cleared on the main thread.
    void setNotice(Notice* notice) { m_notice = notice; }

    // The answer for a caller: on the main thread the last one read (a fresh check follows), elsewhere a current one.
    Status status();
    // The answer last read, without a check.
    Status lastStatus() const { return m_status; }
    // A check on the menu queue unless one is waiting or one ended a moment ago (or at once when forced).
    void schedule(bool force = false);
    // Turns the bus on for the session on the menu queue; answers whether it will be on.
    bool requestEnable();

    // Bounds every later request.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeoutMs = int(timeout.count()); }
    // Requests sent so far.
    qint64 requestCount() const { return m_requests; }

    static QDBusMessage message(const QString& service, const QString& path, const QString& interface,
                                const QString& method, const QVariantList& arguments = {});
    QDBusMessage send(const QDBusMessage& request);
    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {});
    // Sends every message before it waits for the first answer; the answers in the same order.
    std::vector<QDBusMessage> callAll(const std::vector<QDBusMessage>& messages);

    // The process of an application's bus name, asked once.
    std::optional<pid_t> pidOf(const QString& service);
    // What is known of it without a request; what a batch learnt of it.
    std::optional<pid_t> knownPid(const QString& service);
    void rememberPid(const QString& service, pid_t pid);
    static QDBusMessage pidMessage(const QString& service);

private:
    // Reads the bus's address and whether it is enabled. Blocks: off the main thread.
    Status check();
    // check(), then the notice on the main thread when the answer differs from the one before.
    void refresh();
    void dropConnection();
    // The accessibility bus, connected on first use and again after it went away. Blocks: off the main thread.
    std::optional<QDBusConnection> accessibilityBus();

    QDBusConnection m_session;
    std::atomic<Status> m_status{Status::unknown};
    std::atomic<bool> m_checkPending{false};
    std::atomic<std::chrono::steady_clock::rep> m_lastCheck{0};
    std::atomic<int> m_timeoutMs{2000};
    std::atomic<qint64> m_requests{0};
    Notice* m_notice = nullptr; // main thread only

    std::mutex m_mutex; // guards what follows
    QString m_address;
    QString m_connectionName;
    std::optional<QDBusConnection> m_connection;
    QHash<QString, pid_t> m_pids; // by bus name, which the bus never hands out twice
};
