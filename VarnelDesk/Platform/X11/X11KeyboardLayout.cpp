/*
 * Keeps a copy of the server's keymap and group in m_layout, which current() hands out under the
 * mutex. The constructor connects, sets up XKB, selects events and reads once; later socket
 * activity goes through onEvents(), which reads again and calls `changed` only if the result
 * differs. If a setup step fails, the constructor returns early and current() stays empty.
 */
#include "Platform/X11/X11KeyboardLayout.hpp"

#include <QSocketNotifier>

#include <xcb/xcb.h>
// xcb's XKB header names a member with a C++ keyword.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>

namespace {

constexpr quint16 layoutEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                                 XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
constexpr quint16 mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
                             XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
                             XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;

} // namespace

X11KeyboardLayout::X11KeyboardLayout(const QByteArray& display) {
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the destructor still disconnects it.
    m_connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    if (!xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &m_firstEvent, nullptr))
        return;
    m_device = xkb_x11_get_core_keyboard_device_id(m_connection);
    if (m_device < 0)
        return;
    // A new keyboard or keymap, and a switch of the group in use (not every modifier press).
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    // The group state is the effective group, the same value read() serializes.
    details.affectState = details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
    xcb_xkb_select_events_aux(m_connection, xcb_xkb_device_spec_t(m_device), layoutEvents, 0,
                              XCB_XKB_EVENT_TYPE_MAP_NOTIFY, mapParts, mapParts, &details);
    xcb_flush(m_connection);
    read();
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11KeyboardLayout::onEvents);
}

X11KeyboardLayout::~X11KeyboardLayout() {
    // Deleted by hand because QObject would delete its children only after this body, when the
    // socket is already closed.
    delete m_notifier;
    if (m_connection)
        xcb_disconnect(m_connection);
}

std::optional<KeyboardLayout> X11KeyboardLayout::current() const {
    std::lock_guard lock(m_mutex);
    return m_layout;
}

void X11KeyboardLayout::read() {
    std::optional<KeyboardLayout> layout;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context) {
        xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context, m_connection, m_device,
                                                            XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap) {
            xkb_state* state = xkb_x11_state_new_from_device(keymap, m_connection, m_device);
            const quint32 group = state ? xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE) : 0;
            if (state)
                xkb_state_unref(state);
            // The keymap is handed over to the layout, so only the state and the context are
            // released here. Without a state the group falls back to 0.
            layout = KeyboardLayout::adopt(keymap, group);
        }
        xkb_context_unref(context);
    }
    // Locked only for the assignment, so current() never waits on the server's replies. A failed
    // reading replaces the old layout with none.
    std::lock_guard lock(m_mutex);
    m_layout = std::move(layout);
}

void X11KeyboardLayout::onEvents() {
    bool told = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // XKB sends all its events under one code, the extension's first, so this matches each of
        // the selected kinds.
        told = told || (event->response_type & 0x7f) == m_firstEvent;
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        m_notifier->setEnabled(false);
        return;
    }
    if (!told)
        return;
    // Several events may describe one change, or none that matters here, so the layouts themselves
    // are compared.
    const auto before = current();
    read();
    if (current() != before && changed)
        changed();
}
