#include "x11/TestWindowManager.hpp"

#include "Platform/X11/X11DesktopSwitches.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// What a pager does on the root window, on a connection of its own.
class Pager {
public:
    Pager() : m_x(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x.get())).data->root;
        auto* reply =
            xcb_intern_atom_reply(m_x.get(), xcb_intern_atom(m_x.get(), 0, 20, "_NET_CURRENT_DESKTOP"), nullptr);
        m_currentDesktop = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }

    // Asks the window manager for another desktop.
    void ask(std::uint32_t desktop) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_root;
        event.type = m_currentDesktop;
        event.data.data32[0] = desktop;
        xcb_send_event(m_x.get(), 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_x.get());
    }

    // Writes the value the manager announces, as a manager does that sets it again unchanged.
    void announce(std::uint32_t desktop) {
        xcb_change_property(m_x.get(), XCB_PROP_MODE_REPLACE, m_root, m_currentDesktop, XCB_ATOM_CARDINAL, 32, 1,
                            &desktop);
        // Once the server answers after it, it has sent every client watching the property its event.
        std::free(xcb_get_input_focus_reply(m_x.get(), xcb_get_input_focus(m_x.get()), nullptr));
    }

    std::optional<std::uint32_t> current() const {
        auto* reply = xcb_get_property_reply(
            m_x.get(), xcb_get_property(m_x.get(), 0, m_root, m_currentDesktop, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<std::uint32_t> value;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_x;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_currentDesktop = XCB_ATOM_NONE;
};

TEST(DesktopSwitches, AreToldOnceForEachDesktopTheWindowManagerSwitchesTo) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || TestWindowManager::requested() != u"openbox")
        GTEST_SKIP() << "runs on a real X server with QUORVEL_TEST_WINDOW_MANAGER=openbox";
    Pager pager;
    pager.ask(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pager.current() == 0u; }, 10000));
    X11DesktopSwitches switches(qgetenv("DISPLAY"));
    int told = 0;
    const auto subscription = switches.switched().subscribe([&] { ++told; });

    pager.ask(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return told == 1; }, 10000));
    EXPECT_EQ(pager.current(), 1u);

    // Neither asking for the same desktop nor the manager setting it again is a switch; the switch back after them
    // is told once, and by then whatever they caused has been taken in order.
    pager.ask(1);
    pager.announce(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
    pager.ask(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return told >= 2; }, 10000));
    EXPECT_EQ(told, 2);
    EXPECT_EQ(pager.current(), 0u);
}

} // namespace
