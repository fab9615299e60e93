#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>
#include <ostream>
#include <vector>

// Texts in a failure's message as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// One object on the accessibility bus: the connection that serves it and its path.
struct Node {
    QString service;
    QDBusObjectPath path;
    bool operator==(const Node&) const = default;
};
Q_DECLARE_METATYPE(Node)

QDBusArgument& operator<<(QDBusArgument& argument, const Node& node);
const QDBusArgument& operator>>(const QDBusArgument& argument, Node& node);

namespace AtSpiState {
constexpr unsigned checked = 4;
constexpr unsigned focused = 12;
constexpr unsigned selected = 23;
constexpr unsigned showing = 25;
} // namespace AtSpiState

// A client of the accessibility bus in this very process, as a screen reader is one: every call is answered by this
// process's main thread, so each waits with the event loop running.
class BusClient {
public:
    // The accessibility bus's address, read from the session bus.
    static std::optional<QString> busAddress();

    explicit BusClient(const QString& address);
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    bool isConnected() const { return m_bus.isConnected(); }
    QDBusConnection& bus() { return m_bus; }

    QDBusMessage call(const Node& node, const QString& interface, const QString& method, QVariantList arguments = {});
    QVariant property(const Node& node, const QString& interface, const QString& name);
    QList<Node> children(const Node& node);
    QString role(const Node& node);
    QString name(const Node& node);
    bool hasState(const Node& node, unsigned state);
    bool isChecked(const Node& node) { return hasState(node, AtSpiState::checked); }
    bool doFirstAction(const Node& node);
    std::optional<Node> parent(const Node& node);
    // The application whose connection is this process's.
    std::optional<Node> ownApplication();
    // The first showing object under `root` with that role and name, depth first.
    std::optional<Node> find(const Node& root, const QString& role, const QString& name, int depth = 0);

private:
    QDBusConnection m_bus;
};

// The events a screen reader listens to, as they arrive and as its libatspi takes them (of a signature it reads): which
// object, what changed and what came with it. A reader speaks from these alone, so a check on them is a check on what
// it can say.
class EventLog final : public QObject {
    Q_OBJECT

public:
    struct Event {
        // As a reader names it: "object:state-changed:focused", "object:property-change:accessible-name".
        QString type;
        int detail1 = 0;
        Node source;
        // The event's data: a text where one came, else empty (an object, as Qt's bridge sends with a name change).
        std::optional<QString> text;
    };

    // Listens, and tells the registry so, as a reader does: applications send only what someone listens to.
    explicit EventLog(BusClient& client);

    // A copy: reading an event's source asks the bus, which delivers further events into the log meanwhile.
    std::vector<Event> events() const { return m_events; }
    void clear() { m_events.clear(); }
    // The latest event of that type (and detail, unless -1), waiting up to `timeoutMs` for one.
    std::optional<Event> waitFor(const QString& type, int detail1 = -1, int timeoutMs = 5000);
    // The latest focus gained, waiting for one.
    std::optional<Event> waitForFocus(int timeoutMs = 5000) {
        return waitFor(QStringLiteral("object:state-changed:focused"), 1, timeoutMs);
    }

private slots:
    void received(const QDBusMessage& message);

private:
    BusClient& m_client;
    std::vector<Event> m_events;
};
