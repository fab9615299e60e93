/*
 * Checks how the kind of desktop session is chosen, in three steps: from what the session offers,
 * from an override's text, and from both together. The first two are tables of cases run through
 * parameterised tests, where each row is one named test. The last test changes the QUORVEL_SESSION
 * environment variable of the whole process and must put it back before it ends.
 */
#include "Platform/SessionKind.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

// One row of the table. The name becomes the test's suffix, so it must be unique and made of
// letters, digits or underscores. GoogleTest finds PrintTo by argument lookup and prints the name
// in place of raw bytes.
struct SessionCase {
    const char* name;
    SessionOffer offer;
    SessionKind kind;
    friend void PrintTo(const SessionCase& value, std::ostream* out) { *out << value.name; }
};

class SessionKinds : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionKinds, FollowWhatTheSessionOffers) {
    EXPECT_EQ(sessionKindFor(GetParam().offer), GetParam().kind);
}

const QString xcb = QStringLiteral("xcb");
const QString wayland = QStringLiteral("wayland");

// The Qt plugin name alone does not decide: xcb with only the last flag set is x11, but with the
// first flag set as well it is kwin. The offscreen plugin wins over the flags set beside it, and
// wayland-egl counts as Wayland with every flag off.
INSTANTIATE_TEST_SUITE_P(
    Offers, SessionKinds,
    ::testing::Values(SessionCase{"X11", {xcb, false, false, false}, SessionKind::x11},
                      SessionCase{"Offscreen", {QStringLiteral("offscreen"), true, true, false}, SessionKind::headless},
                      SessionCase{"SwayNative", {wayland, true, true, false}, SessionKind::wlroots},
                      // Qt on Xwayland sees only Xwayland's windows: the compositor's own channel still decides.
                      SessionCase{"SwayWithQtOnXwayland", {xcb, true, true, false}, SessionKind::wlroots},
                      SessionCase{"KWin", {wayland, true, false, true}, SessionKind::kwin},
                      SessionCase{"KWinWithQtOnXwayland", {xcb, true, false, true}, SessionKind::kwin},
                      SessionCase{"OtherWayland", {wayland, true, false, false}, SessionKind::otherWayland},
                      // KWin's service on the bus of an X11 session (Plasma on X11) is no Wayland session.
                      SessionCase{"PlasmaOnX11", {xcb, false, false, true}, SessionKind::x11},
                      SessionCase{"WaylandPluginWithoutVariable",
                                  {QStringLiteral("wayland-egl"), false, false, false},
                                  SessionKind::otherWayland}),
    [](const auto& info) { return std::string(info.param.name); });

struct NamedCase {
    const char* name;
    const char* value;
    // Empty when the text names no session.
    std::optional<SessionKind> kind;
    friend void PrintTo(const NamedCase& value, std::ostream* out) { *out << value.name; }
};

class NamedSessions : public ::testing::TestWithParam<NamedCase> {};

TEST_P(NamedSessions, AreTheOverrideValuesOnly) {
    EXPECT_EQ(sessionKindNamed(QString::fromLatin1(GetParam().value)), GetParam().kind);
}

// Override values are a vocabulary of their own and match by exact case: "sway" gives wlroots,
// while "wlroots" itself and "KWin" give nothing.
INSTANTIATE_TEST_SUITE_P(Values, NamedSessions,
                         ::testing::Values(NamedCase{"X11", "x11", SessionKind::x11},
                                           NamedCase{"Sway", "sway", SessionKind::wlroots},
                                           NamedCase{"KWin", "kwin", SessionKind::kwin},
                                           NamedCase{"Portal", "portal", SessionKind::otherWayland},
                                           NamedCase{"Headless", "headless", SessionKind::headless},
                                           NamedCase{"OtherCase", "KWin", std::nullopt},
                                           NamedCase{"KindName", "wlroots", std::nullopt},
                                           NamedCase{"Empty", "", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// The override decides over what the session offers; a value it does not know leaves the decision to the session.
TEST(SessionOverride, DecidesWhereItNamesASession) {
    const QByteArray saved = qgetenv("QUORVEL_SESSION");
    // qgetenv returns an empty array both for an unset variable and for an empty one, so this flag
    // is needed to restore the right state.
    const bool wasSet = qEnvironmentVariableIsSet("QUORVEL_SESSION");
    qputenv("QUORVEL_SESSION", "headless");
    // The plugin name points to a different kind than the override here and in the next check, so
    // a pass shows that the override won.
    EXPECT_EQ(currentSessionKind(QStringLiteral("xcb")), SessionKind::headless);
    qputenv("QUORVEL_SESSION", "kwin");
    EXPECT_EQ(currentSessionKind(QStringLiteral("offscreen")), SessionKind::kwin);
    qputenv("QUORVEL_SESSION", "gnome");
    // The checks are EXPECT and not ASSERT so that a failure still reaches the restoring code
    // below.
    EXPECT_EQ(currentSessionKind(QStringLiteral("offscreen")), SessionKind::headless);
    if (wasSet)
        qputenv("QUORVEL_SESSION", saved);
    else
        qunsetenv("QUORVEL_SESSION");
}

} // namespace
