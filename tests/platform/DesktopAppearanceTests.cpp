/*
 * Checks that DesktopAppearance reads the colour scheme over D-Bus and follows later changes, with
 * a settings portal played by the test on a private session bus. The parameterised test starts the
 * portal, creates the appearance, waits for its first answer and compares the scheme, then lets
 * the portal signal changes. Both sides have their own connection and share nothing but the bus.
 * Replies and signals arrive through the event loop, so results are waited for and not read
 * straight after the call.
 */
#include "Platform/Portal/DesktopAppearance.hpp"

#include "support/PrivateSessionBus.hpp"
#include "support/RunTask.hpp"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

namespace {

using Scheme = DesktopAppearance::ColorScheme;

// A setting is addressed by group and key together, as the same key can occur in another group.
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");

// The settings portal as xdg-desktop-portal serves it, with one setting; `readOne` off plays a portal older than
// version 2, which answers Read alone.
class FakeSettingsPortal : public QDBusVirtualObject {
public:
    FakeSettingsPortal(const QString& address, uint scheme, bool readOne)
        : m_connection(QDBusConnection::connectToBus(address, QStringLiteral("fake-portal"))), m_scheme(scheme),
          m_readOne(readOne) {
        // The object is registered before the service name is claimed, so a client that sees the
        // name also finds something that answers.
        m_connection.registerVirtualObject(portalPath, this);
        m_connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakeSettingsPortal() override {
        // The path goes first, so no message reaches a half-destroyed object. Dropping the named
        // connection lets the next case connect under "fake-portal" to its own bus; Qt would
        // otherwise hand back the connection already open under that name.
        m_connection.unregisterObject(portalPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    // The user picks another scheme in the desktop's settings.
    void change(const QString& group, const QString& key, uint value) {
        // Other settings are only signalled and not stored, so a later read still gives the
        // scheme.
        if (group == appearanceGroup && key == schemeKey)
            m_scheme = value;
        QDBusMessage signal =
            QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
        // The signal's signature is two strings and a variant, so the number is wrapped in
        // QDBusVariant; alone it would travel as a plain unsigned integer.
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        m_connection.send(signal);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString method = message.member();
        // Returning false leaves the message to Qt, which answers it with an error. True means
        // that a reply has already been sent.
        if (message.interface() != settingsInterface ||
            (method != QStringLiteral("Read") && method != QStringLiteral("ReadOne")))
            return false;
        if (method == QStringLiteral("ReadOne") && !m_readOne) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
            return true;
        }
        const QVariantList arguments = message.arguments();
        // A client that asks for the wrong group or key gets an error and not the scheme.
        if (arguments.size() != 2 || arguments[0].toString() != appearanceGroup ||
            arguments[1].toString() != schemeKey) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Not found")));
            return true;
        }
        QDBusVariant value(m_scheme);
        // Read wraps the value in one more variant.
        if (method == QStringLiteral("Read"))
            value = QDBusVariant(QVariant::fromValue(value));
        connection.send(message.createReply(QVariant::fromValue(value)));
        return true;
    }

private:
    const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
    QDBusConnection m_connection;
    uint m_scheme;
    bool m_readOne;
};

struct PortalCase {
    const char* name;
    // The number as the portal sends it: 1 is dark, 2 is light and 0 is no preference. A number
    // outside these, such as 7, is expected to read as no preference.
    uint value;
    bool readOne;
    Scheme expected;
};

// gtest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const PortalCase& c, std::ostream* out) {
    *out << c.name;
}

class DesktopAppearanceRead : public ::testing::TestWithParam<PortalCase> {
protected:
    PrivateSessionBus bus;
};

TEST_P(DesktopAppearanceRead, ReadsTheSchemeAndFollowsItsChanges) {
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start (scripts/setup installs it)";
    // The portal is on the bus before the appearance is created, so the first question already
    // finds it there.
    FakeSettingsPortal portal(bus.address(), GetParam().value, GetParam().readOne);
    DesktopAppearance appearance(bus.connection());
    ASSERT_TRUE(waitUntil([&] { return appearance.hasAnswered(); }));
    EXPECT_EQ(appearance.colorScheme(), GetParam().expected);

    // Another setting changes: the scheme stays.
    portal.change(QStringLiteral("org.gnome.desktop.interface"), schemeKey, 1);
    // This change shares only the group with the colour scheme, the one before it only the key.
    portal.change(appearanceGroup, QStringLiteral("accent-color"), 1);
    // The user flips the desktop to the other side while the program runs.
    const Scheme flipped = GetParam().expected == Scheme::dark ? Scheme::light : Scheme::dark;
    std::vector<Scheme> told;
    QObject::connect(&appearance, &DesktopAppearance::colorSchemeChanged,
                     [&](Scheme scheme) { told.push_back(scheme); });
    // No preference flips to dark, as light does, so each case ends on a scheme other than its
    // first and a change is due.
    portal.change(appearanceGroup, schemeKey, flipped == Scheme::dark ? 1 : 2);
    ASSERT_TRUE(waitUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told, std::vector<Scheme>{flipped});
    EXPECT_EQ(appearance.colorScheme(), flipped);
}

INSTANTIATE_TEST_SUITE_P(Portals, DesktopAppearanceRead,
                         ::testing::Values(PortalCase{"PrefersDark", 1, true, Scheme::dark},
                                           PortalCase{"PrefersLight", 2, true, Scheme::light},
                                           PortalCase{"NoPreference", 0, true, Scheme::noPreference},
                                           PortalCase{"UnknownValue", 7, true, Scheme::noPreference},
                                           PortalCase{"OlderPortalReadsDark", 1, false, Scheme::dark}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopAppearance, WithoutAPortalTheSchemeStaysUnknown) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    DesktopAppearance appearance(bus.connection());
    // A failed call counts as an answer too, so hasAnswered says that the asking is over, not that
    // a scheme was found.
    ASSERT_TRUE(waitUntil([&] { return appearance.hasAnswered(); }));
    EXPECT_EQ(appearance.colorScheme(), Scheme::noPreference);
}

} // namespace
