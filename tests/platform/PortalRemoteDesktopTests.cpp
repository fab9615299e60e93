#include "Platform/Portal/PortalKeyInjector.hpp"
#include "Platform/Portal/PortalRemoteDesktop.hpp"

#include "support/FakeKeyValueStore.hpp"
#include "support/PrivateSessionBus.hpp"
#include "support/RunTask.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <utility>

namespace {

using State = PortalRemoteDesktop::State;
using namespace std::chrono_literals;

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString remoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");

QVariantMap mapIn(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// The RemoteDesktop portal as xdg-desktop-portal serves it: each step answers on its request object, Start with the
// user's answer, and a portal of version 2 or later hands out a new restore token each time. It answers on a thread
// of its own, as another process would, so a call that blocks the test's thread is still answered.
class FakeRemoteDesktopPortal : public QDBusVirtualObject {
public:
    FakeRemoteDesktopPortal(const QString& address, uint version, uint userAnswer)
        : m_connection(QDBusConnection::connectToBus(address, QStringLiteral("fake-remote-desktop"))),
          m_version(version), m_answer(userAnswer) {
        m_thread.start();
        moveToThread(&m_thread);
        m_connection.registerVirtualObject(portalPath, this);
        m_connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakeRemoteDesktopPortal() override {
        m_connection.unregisterObject(portalPath);
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-remote-desktop"));
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QVariantList arguments = message.arguments();
        if (message.interface() == u"org.freedesktop.DBus.Properties" && message.member() == u"Get") {
            const QString property = arguments.value(1).toString();
            const uint value = property == u"version" ? m_version : property == u"AvailableDeviceTypes" ? 7u : 0u;
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (message.interface() != remoteDesktop)
            return false;
        std::lock_guard lock(m_mutex);
        const QString method = message.member();
        if (method == u"NotifyKeyboardKeycode") {
            keys.emplace_back(arguments.value(2).toInt(), arguments.value(3).toUInt() == 1);
            sessionsOfKeys.append(arguments.value(0).value<QDBusObjectPath>().path());
            if (m_holding)
                m_held.append(message.createReply());
            else
                connection.send(message.createReply());
            return true;
        }
        const QVariantMap options = mapIn(arguments.constLast());
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value("handle_token").toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        uint response = 0;
        QVariantMap results;
        if (method == u"CreateSession") {
            session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(sender, options.value("session_handle_token").toString());
            results.insert(QStringLiteral("session_handle"), session);
        } else if (method == u"SelectDevices") {
            selected.append(options);
        } else if (method == u"Start") {
            response = m_answer;
            if (response == 0) {
                results.insert(QStringLiteral("devices"), 1u);
                if (m_version >= 2)
                    results.insert(QStringLiteral("restore_token"), QStringLiteral("token-%1").arg(++m_tokens));
            }
        }
        QDBusMessage answer = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        answer << response << results;
        connection.send(answer);
        return true;
    }

    // What the client asked and sent, read on the test's thread.
    std::vector<std::pair<int, bool>> sentKeys() {
        std::lock_guard lock(m_mutex);
        return keys;
    }

    // Keys are taken but answered only at releaseKeys(), as a portal that stalls.
    void holdKeys() {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void releaseKeys() {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        for (const QDBusMessage& reply : std::exchange(m_held, {}))
            m_connection.send(reply);
    }

    std::mutex m_mutex;
    QString session;
    QList<QVariantMap> selected;
    std::vector<std::pair<int, bool>> keys;
    QStringList sessionsOfKeys;

private:
    QThread m_thread;
    QDBusConnection m_connection;
    uint m_version;
    uint m_answer;
    int m_tokens = 0;
    bool m_holding = false;
    QList<QDBusMessage> m_held;
};

class PortalKeyboard : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start (scripts/setup installs it)"; }

    // Asks for the keyboard and waits until the desktop has answered.
    static State ask(PortalRemoteDesktop& portal) {
        portal.requestKeyboard();
        EXPECT_TRUE(waitUntil([&] {
            return portal.state() != State::checking && portal.state() != State::asking && portal.state() != State::off;
        }));
        return portal.state();
    }

    // Keys are sent with a blocking call: off the thread that serves the fake portal.
    static bool send(PortalRemoteDesktop& portal, quint32 code, bool pressed) {
        auto sent = std::async(std::launch::async, [&] { return portal.sendKey(code, pressed); });
        EXPECT_TRUE(waitUntil([&] { return sent.wait_for(0s) == std::future_status::ready; }));
        return sent.get();
    }

    PrivateSessionBus bus;
    FakeKeyValueStore defaults;
};

TEST_F(PortalKeyboard, AVersionThatKeepsConsentStoresItsTokenAndOffersItAtTheNextStart) {
    FakeRemoteDesktopPortal fake(bus.address(), 2, 0);
    {
        PortalRemoteDesktop portal(bus.connection(), &defaults);
        ASSERT_EQ(ask(portal), State::on);
        EXPECT_TRUE(portal.keepsConsent());
    }
    PortalRemoteDesktop again(bus.connection(), &defaults);
    ASSERT_EQ(ask(again), State::on);
    ASSERT_EQ(fake.selected.size(), 2);
    EXPECT_EQ(fake.selected[0].value("types").toUInt(), 1u);
    EXPECT_EQ(fake.selected[0].value("persist_mode").toUInt(), 2u);
    EXPECT_FALSE(fake.selected[0].contains("restore_token"));
    EXPECT_EQ(fake.selected[1].value("restore_token").toString(), QStringLiteral("token-1"));
    // Each start's token replaces the one before: the portal will not take one twice.
    EXPECT_EQ(defaults.value(PortalRemoteDesktop::restoreTokenKey), QVariant(QStringLiteral("token-2")));
}

TEST_F(PortalKeyboard, VersionOneAsksEachTimeAndKeepsNothing) {
    FakeRemoteDesktopPortal fake(bus.address(), 1, 0);
    PortalRemoteDesktop portal(bus.connection(), &defaults);
    ASSERT_EQ(ask(portal), State::on);
    EXPECT_FALSE(portal.keepsConsent());
    ASSERT_EQ(fake.selected.size(), 1);
    EXPECT_FALSE(fake.selected[0].contains("persist_mode"));
    EXPECT_FALSE(fake.selected[0].contains("restore_token"));
    EXPECT_FALSE(defaults.contains(PortalRemoteDesktop::restoreTokenKey));
}

TEST_F(PortalKeyboard, KeysGoToTheSessionInOrderOnlyOnceItIsOn) {
    FakeRemoteDesktopPortal fake(bus.address(), 1, 0);
    PortalRemoteDesktop portal(bus.connection(), &defaults);
    ASSERT_TRUE(waitUntil([&] { return portal.state() == State::off; }));
    EXPECT_FALSE(send(portal, 30, true));
    ASSERT_EQ(ask(portal), State::on);
    // A Shift tap as soon as the user allowed it: the desktop makes the session's keyboard at its first key, and
    // applications that had no keyboard until then lose the keys of the next moments.
    const std::vector<std::pair<int, bool>> tap{{42, true}, {42, false}};
    EXPECT_TRUE(waitUntil([&] { return fake.sentKeys() == tap; }));
    EXPECT_TRUE(send(portal, 29, true));
    EXPECT_TRUE(send(portal, 30, true));
    EXPECT_TRUE(send(portal, 30, false));
    EXPECT_TRUE(send(portal, 29, false));
    EXPECT_EQ(fake.sentKeys(), (std::vector<std::pair<int, bool>>{
                                   {42, true}, {42, false}, {29, true}, {30, true}, {30, false}, {29, false}}));
    EXPECT_EQ(fake.sessionsOfKeys, QStringList(6, fake.session));
    portal.close();
    EXPECT_EQ(portal.state(), State::off);
    EXPECT_FALSE(send(portal, 30, true));
}

TEST_F(PortalKeyboard, KeysWaitForAStalledPortalWhileTheMainThreadRunsOnAndKeepTheirOrder) {
    FakeRemoteDesktopPortal fake(bus.address(), 1, 0);
    auto owned = std::make_unique<PortalRemoteDesktop>(bus.connection(), &defaults);
    PortalRemoteDesktop& portal = *owned;
    PortalKeyInjector injector(std::move(owned), nullptr, &defaults);
    // The portal stalls from the start's Shift tap on.
    fake.holdKeys();
    ASSERT_EQ(ask(portal), State::on);

    bool mainThreadRan = false;
    QTimer::singleShot(0, [&] { mainThreadRan = true; });
    // Ctrl+A as the keyboard sends it: down with its modifier, then up.
    constexpr std::uint8_t control = 29 + 8, keyA = 30 + 8;
    EXPECT_TRUE(injector.sendKeys({{control, true}, {keyA, true}}));
    EXPECT_TRUE(injector.sendKeys({{keyA, false}, {control, false}}));
    // The main thread goes on while the portal holds its answer to the tap's first key.
    ASSERT_TRUE(waitUntil([&] { return mainThreadRan && !fake.sentKeys().empty(); }));
    // The next key waits for the answer to this one.
    EXPECT_EQ(fake.sentKeys(), (std::vector<std::pair<int, bool>>{{42, true}}));

    fake.releaseKeys();
    const std::vector<std::pair<int, bool>> all{{42, true}, {42, false}, {29, true},
                                                {30, true}, {30, false}, {29, false}};
    EXPECT_TRUE(waitUntil([&] { return fake.sentKeys() == all; }));
    EXPECT_EQ(fake.sentKeys(), all);
}

TEST_F(PortalKeyboard, ARefusalIsToldAndSendsNothing) {
    FakeRemoteDesktopPortal fake(bus.address(), 2, 1);
    PortalRemoteDesktop portal(bus.connection(), &defaults);
    EXPECT_EQ(ask(portal), State::refused);
    EXPECT_FALSE(send(portal, 30, true));
    EXPECT_TRUE(fake.sentKeys().empty());
    EXPECT_FALSE(defaults.contains(PortalRemoteDesktop::restoreTokenKey));
}

TEST_F(PortalKeyboard, WithoutAPortalTheKeyboardIsUnavailableAndNothingIsAsked) {
    PortalRemoteDesktop portal(bus.connection(), &defaults);
    ASSERT_TRUE(waitUntil([&] { return portal.state() != State::checking; }));
    EXPECT_EQ(portal.state(), State::unavailable);
    portal.requestKeyboard();
    EXPECT_EQ(portal.state(), State::unavailable);
}

} // namespace
