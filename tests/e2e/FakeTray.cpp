/*
 * Plays a system tray over a bare xcb connection. The constructor connects, makes a one-pixel
 * window, claims the screen's tray selection with it and announces itself. The window and the
 * opcode are stored after the claim has been read back, so a failed start leaves both zero.
 * takeDockRequests later drains the events that have arrived without blocking, and the destructor
 * closes the connection, which ends the window and the selection with it.
 */
#include "FakeTray.hpp"
#include "XcbTools.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using XcbTools::atom;
using XcbTools::Owned;
using XcbTools::screenOf;

constexpr std::uint32_t requestDock = 0;

xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    Owned<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_NONE);
}

std::string selectionName(int screen) {
    return "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
}

} // namespace

bool FakeTray::isRunning(const QByteArray& display) {
    int screen = 0;
    // xcb_connect hands back an object even when it fails, so both outcomes pass through the same
    // error check and disconnect.
    xcb_connection_t* connection = xcb_connect(display.constData(), &screen);
    const bool running = !xcb_connection_has_error(connection) &&
                         selectionOwner(connection, atom(connection, selectionName(screen))) != XCB_NONE;
    xcb_disconnect(connection);
    return running;
}

FakeTray::FakeTray(const QByteArray& display) {
    int number = 0;
    m_connection = xcb_connect(display.constData(), &number);
    xcb_screen_t* screen = xcb_connection_has_error(m_connection) ? nullptr : screenOf(m_connection, number);
    if (!screen)
        return;
    const xcb_window_t window = xcb_generate_id(m_connection);
    // The window selects no events and is not mapped. A client message sent to it with an empty
    // event mask still reaches the client that created it.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const xcb_atom_t selection = atom(m_connection, selectionName(number));
    xcb_set_selection_owner(m_connection, window, selection, XCB_CURRENT_TIME);
    // Setting the owner brings no reply, so the owner is read back before the tray counts as
    // valid.
    if (selectionOwner(m_connection, selection) != window)
        return;
    m_window = window;
    m_opcode = atom(m_connection, "_NET_SYSTEM_TRAY_OPCODE");

    // The announcement every client waits for: MANAGER on the root window.
    xcb_client_message_event_t announcement{};
    announcement.response_type = XCB_CLIENT_MESSAGE;
    announcement.format = 32;
    announcement.window = screen->root;
    announcement.type = atom(m_connection, "MANAGER");
    announcement.data.data32[0] = XCB_CURRENT_TIME;
    announcement.data.data32[1] = selection;
    announcement.data.data32[2] = window;
    xcb_send_event(m_connection, false, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&announcement));
    xcb_flush(m_connection);
}

FakeTray::~FakeTray() {
    xcb_disconnect(m_connection);
}

std::vector<std::uint32_t> FakeTray::takeDockRequests() {
    std::vector<std::uint32_t> windows;
    while (Owned<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
        // An event sent by another client has the top bit of its type set: a client message, 33,
        // arrives as 161, and the mask turns it back into 33. Other events are dropped.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            continue;
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
        if (message->window == m_window && message->type == m_opcode && message->format == 32 &&
            message->data.data32[1] == requestDock)
            windows.push_back(message->data.data32[2]);
    }
    return windows;
}

pid_t FakeTray::ownerOf(std::uint32_t window) const {
    const xcb_atom_t pid = atom(m_connection, "_NET_WM_PID");
    Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, pid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    // A window without the property gives a reply of format 0, which ends here as 0.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return pid_t(value);
}
