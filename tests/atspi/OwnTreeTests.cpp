// Quorvel's own main window as a screen reader such as Orca is given it: over the accessibility bus (the suite's
// private one), through Qt's bridge, the buttons a page paints are found by their names under their rows and pressed
// with their Action interface, and a row's switch toggled that way is stored and reads back as stored.

#include "atspi/MenuBusTestEnvironment.hpp"
#include "shell/ShownMainWindow.hpp"

#include "Platform/AtSpiAccessibility.hpp"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDialog>

#include <optional>
#include <unistd.h>

namespace {

// One object on the bus: the connection that serves it and its path.
struct Node {
    QString service;
    QDBusObjectPath path;
};

} // namespace

Q_DECLARE_METATYPE(Node)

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

namespace {

constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr unsigned checkedState = 4;  // ATSPI_STATE_CHECKED
constexpr unsigned showingState = 25; // ATSPI_STATE_SHOWING

// A client of the accessibility bus in this very process: every call is answered by this process's main thread, so
// each waits with the event loop running.
class BusClient {
public:
    explicit BusClient(const QString& address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("ownTreeClient"))) {
        qDBusRegisterMetaType<Node>();
        qDBusRegisterMetaType<QList<Node>>();
    }
    ~BusClient() { QDBusConnection::disconnectFromBus(QStringLiteral("ownTreeClient")); }

    bool isConnected() const { return m_bus.isConnected(); }

    QDBusMessage call(const Node& node, const QString& interface, const QString& method, QVariantList arguments = {}) {
        auto message = QDBusMessage::createMethodCall(node.service, node.path.path(), interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = m_bus.asyncCall(message, 5000);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 6000))
            return QDBusMessage::createError(QStringLiteral("org.quorvel.Timeout"), QStringLiteral("no answer"));
        return pending.reply();
    }
    QVariant property(const Node& node, const QString& interface, const QString& name) {
        const auto reply =
            call(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
        return reply.arguments().isEmpty() ? QVariant()
                                           : reply.arguments().constFirst().value<QDBusVariant>().variant();
    }
    QList<Node> children(const Node& node) {
        const auto reply = call(node, QLatin1String(accessibleInterface), QStringLiteral("GetChildren"));
        QList<Node> found;
        if (!reply.arguments().isEmpty())
            reply.arguments().constFirst().value<QDBusArgument>() >> found;
        return found;
    }
    QString role(const Node& node) {
        const auto reply = call(node, QLatin1String(accessibleInterface), QStringLiteral("GetRoleName"));
        return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
    }
    QString name(const Node& node) { return property(node, QLatin1String(accessibleInterface), "Name").toString(); }
    bool hasState(const Node& node, unsigned state) {
        const auto reply = call(node, QLatin1String(accessibleInterface), QStringLiteral("GetState"));
        QList<uint> words;
        if (!reply.arguments().isEmpty())
            reply.arguments().constFirst().value<QDBusArgument>() >> words;
        return words.size() > int(state / 32) && (words[state / 32] & (1u << (state % 32)));
    }
    bool isChecked(const Node& node) { return hasState(node, checkedState); }
    bool doFirstAction(const Node& node) {
        const auto reply = call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {0});
        return !reply.arguments().isEmpty() && reply.arguments().constFirst().toBool();
    }
    // The application whose connection is this process's.
    std::optional<Node> ownApplication() {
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
    // The first object under `root` with that role and name, depth first.
    std::optional<Node> find(const Node& root, const QString& role, const QString& name, int depth = 0) {
        if (depth > 40)
            return std::nullopt;
        for (const Node& child : children(root)) {
            if (!hasState(child, showingState))
                continue; // a page not shown, and everything on it
            if (this->role(child) == role && this->name(child) == name)
                return child;
            if (auto found = find(child, role, name, depth + 1))
                return found;
        }
        return std::nullopt;
    }

private:
    QDBusConnection m_bus;
};

std::optional<QString> busAddress() {
    const auto reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().toString();
}

class OwnTree : public ShownMainWindow {
protected:
    void SetUp() override {
        if (const auto reason = MenuBusTestEnvironment::unavailable())
            GTEST_SKIP() << reason->toStdString();
        // Turned on as Settings turns it on. Qt's bridge reads the bus's state once, when it starts, which is when
        // something first asks about accessibility: only once the bus is on.
        host.requestTrustWithPrompt();
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.isProcessTrusted(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000)) << "Qt's bridge did not start";
        takesKeyboard = false;
        ShownMainWindow::SetUp();
        const auto address = busAddress();
        ASSERT_TRUE(address);
        client = std::make_unique<BusClient>(*address);
        ASSERT_TRUE(client->isConnected());
        std::optional<Node> found;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (found = client->ownApplication()).has_value(); }, 10000));
        application = *found;
    }

    AtSpiAccessibility host;
    std::unique_ptr<BusClient> client;
    Node application;
};

TEST_F(OwnTree, ThePaintedAttentionButtonIsFoundUnderItsRowAndPressed) {
    show(ProductSection::overview);
    const auto review =
        client->find(application, QStringLiteral("push button"), QStringLiteral("Review & Approve Lights"));
    ASSERT_TRUE(review) << "not in the tree over the bus";
    EXPECT_TRUE(client->doFirstAction(*review));
    auto* sheet = window->findChild<QDialog*>(QStringLiteral("scriptReviewSheet"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return sheet = window->findChild<QDialog*>(QStringLiteral("scriptReviewSheet")),
                   sheet && sheet->isVisible();
        },
        5000));
    sheet->reject();
}

TEST_F(OwnTree, AMappingSwitchToggledOverTheBusIsStoredAndReadsBackAsStored) {
    showFlatMappings();
    const auto stop = client->find(application, QStringLiteral("check box"), QStringLiteral("Enable Stop"));
    ASSERT_TRUE(stop);
    EXPECT_TRUE(client->isChecked(*stop));
    EXPECT_TRUE(client->doFirstAction(*stop));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stored().mappings.at(0).enabled(); }, 5000));
    EXPECT_FALSE(client->isChecked(*stop));
}

} // namespace
