#include "Platform/SessionKind.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace {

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

INSTANTIATE_TEST_SUITE_P(
    Offers, SessionKinds,
    ::testing::Values(
        SessionCase{"X11", {xcb, false, false, false}, SessionKind::x11},
        SessionCase{"Offscreen", {QStringLiteral("offscreen"), true, true, false}, SessionKind::headless},
        SessionCase{"SwayNative", {wayland, true, true, false}, SessionKind::wlroots},
        // Qt on Xwayland sees only Xwayland's windows: the compositor's own channel still decides.
        SessionCase{"SwayWithQtOnXwayland", {xcb, true, true, false}, SessionKind::wlroots},
        SessionCase{"KWin", {wayland, true, false, true}, SessionKind::kwin},
        SessionCase{"KWinWithQtOnXwayland", {xcb, true, false, true}, SessionKind::kwin},
        SessionCase{"OtherWayland", {wayland, true, false, false}, SessionKind::otherWayland},
        // KWin's service on the bus of an X11 session (Plasma on X11) is no Wayland session.
        SessionCase{"PlasmaOnX11", {xcb, false, false, true}, SessionKind::x11},
        SessionCase{"WaylandPluginWithoutVariable", {QStringLiteral("wayland-egl"), false, false, false},
                    SessionKind::otherWayland}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
