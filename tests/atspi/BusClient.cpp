#include "atspi/BusClient.hpp"

#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTest>

#include <unistd.h>

namespace {

constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
const QString clientName = QStringLiteral("screenReaderClient");

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const Node& node) {
    argument.beginStructure();
    argument << node.service << node.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Node& node) {
    argument.beginStructure();
    argument >> node.service >> node.path;
    argument.endStructure();
    return argument;
}

std::optional<QString> BusClient::busAddress() {
    const auto reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().toString();
}

BusClient::BusClient(const QString& address) : m_bus(QDBusConnection::connectToBus(address, clientName)) {
    qDBusRegisterMetaType<Node>();
    qDBusRegisterMetaType<QList<Node>>();
}

BusClient::~BusClient() {
    QDBusConnection::disconnectFromBus(clientName);
}

QDBusMessage BusClient::call(const Node& node, const QString& interface, const QString& method,
                             QVariantList arguments) {
    auto message = QDBusMessage::createMethodCall(node.service, node.path.path(), interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = m_bus.asyncCall(message, 5000);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 6000))
        return QDBusMessage::createError(QStringLiteral("org.quorvel.Timeout"), QStringLiteral("no answer"));
    return pending.reply();
}

QVariant BusClient::property(const Node& node, const QString& interface, const QString& name) {
    const auto reply =
        call(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
    return reply.arguments().isEmpty() ? QVariant() : reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QList<Node> BusClient::children(const Node& node) {
    const auto reply = call(node, QLatin1String(accessibleInterface), QStringLiteral("GetChildren"));
    QList<Node> found;
    if (!reply.arguments().isEmpty())
        reply.arguments().constFirst().value<QDBusArgument>() >> found;
    return found;
}

QString BusClient::role(const Node& node) {
    const auto reply = call(node, QLatin1String(accessibleInterface), QStringLiteral("GetRoleName"));
    return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
}

QString BusClient::name(const Node& node) {
    return property(node, QLatin1String(accessibleInterface), QStringLiteral("Name")).toString();
}

bool BusClient::hasState(const Node& node, unsigned state) {
    const auto reply = call(node, QLatin1String(accessibleInterface), QStringLiteral("GetState"));
    QList<uint> words;
    if (!reply.arguments().isEmpty())
        reply.arguments().constFirst().value<QDBusArgument>() >> words;
    return words.size() > int(state / 32) && (words[state / 32] & (1u << (state % 32)));
}

bool BusClient::doFirstAction(const Node& node) {
    const auto reply = call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {0});
    return !reply.arguments().isEmpty() && reply.arguments().constFirst().toBool();
}

std::optional<Node> BusClient::parent(const Node& node) {
    const QVariant value = property(node, QLatin1String(accessibleInterface), QStringLiteral("Parent"));
    Node found;
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    value.value<QDBusArgument>() >> found;
    return found;
}

std::optional<Node> BusClient::ownApplication() {
    const Node registry{QStringLiteral("org.a11y.atspi.Registry"),
                        QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
    for (const Node& application : children(registry)) {
        const auto reply = m_bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                                     QStringLiteral("org.freedesktop.DBus"),
                                                                     QStringLiteral("GetConnectionUnixProcessID"))
                                      << application.service);
        if (!reply.arguments().isEmpty() && reply.arguments().constFirst().toUInt() == uint(getpid()))
            return application;
    }
    return std::nullopt;
}

std::optional<Node> BusClient::find(const Node& root, const QString& role, const QString& name, int depth) {
    if (depth > 40)
        return std::nullopt;
    for (const Node& child : children(root)) {
        if (!hasState(child, AtSpiState::showing))
            continue; // a page not shown, and everything on it
        if (this->role(child) == role && this->name(child) == name)
            return child;
        if (auto found = find(child, role, name, depth + 1))
            return found;
    }
    return std::nullopt;
}

EventLog::EventLog(BusClient& client) : m_client(client) {
    for (const char* signal :
         {"StateChanged", "PropertyChange", "ActiveDescendantChanged", "SelectionChanged", "TextCaretMoved"}) {
        client.bus().connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                             QString::fromLatin1(signal), this, SLOT(received(QDBusMessage)));
    }
    client.bus().connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Focus"), QStringLiteral("Focus"),
                         this, SLOT(received(QDBusMessage)));
    const Node registry{QStringLiteral("org.a11y.atspi.Registry"),
                        QDBusObjectPath(QStringLiteral("/org/a11y/atspi/registry"))};
    for (const char* type : {"object:", "focus:"})
        client.call(registry, QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"),
                    {QString::fromLatin1(type)});
}

void EventLog::received(const QDBusMessage& message) {
    // What libatspi, and so a reader, takes: anything else it drops with a warning.
    if (message.signature() != QLatin1String("siiv(so)") && message.signature() != QLatin1String("siiva{sv}"))
        return;
    const auto arguments = message.arguments();
    // As libatspi names it: the interface's last word and the member, then the detail.
    QString kind = message.member();
    for (int at = 1; at < kind.size(); ++at) {
        if (kind[at].isUpper())
            kind.insert(at++, QLatin1Char('-'));
    }
    kind = kind.toLower();
    const QString family = message.interface().section(QLatin1Char('.'), -1).toLower();
    const QString detail = arguments[0].toString();
    Event event;
    event.type = family + QLatin1Char(':') + kind + (detail.isEmpty() ? QString() : QLatin1Char(':') + detail);
    event.detail1 = arguments[1].toInt();
    event.source = Node{message.service(), QDBusObjectPath(message.path())};
    const QVariant data = arguments[3].value<QDBusVariant>().variant();
    if (data.typeId() == QMetaType::QString)
        event.text = data.toString();
    m_events.push_back(event);
}

std::optional<EventLog::Event> EventLog::waitFor(const QString& type, int detail1, int timeoutMs) {
    std::optional<Event> found;
    const auto look = [&] {
        for (const Event& event : m_events) {
            if (event.type == type && (detail1 < 0 || event.detail1 == detail1))
                found = event;
        }
        return found.has_value();
    };
    if (!QTest::qWaitFor(look, timeoutMs))
        return std::nullopt;
    return found;
}
