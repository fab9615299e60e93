/*
 * Plays the launcher's side of X11 startup notification over its own connection: it owns a mapped
 * window that can hold the focus, sends startup messages to the root window in chunks, and
 * reassembles those that come in. Replies are awaited directly, while events stay queued until
 * serverTime() or readEvents() takes them. Both pass what they take to handle(), so a message that
 * arrives while a timestamp is awaited is kept for the next takeMessages().
 */
#include "FakeLauncher.hpp"
#include "XcbTools.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using XcbTools::atom;
using XcbTools::Owned;

// The reply's content is discarded: waiting for it flushes the buffered requests and blocks until
// the server has processed those sent earlier on this connection.
void sync(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

FakeLauncher::FakeLauncher(const QByteArray& display) {
    int number = 0;
    m_connection = xcb_connect(display.constData(), &number);
    xcb_screen_t* screen = xcb_connection_has_error(m_connection) ? nullptr : XcbTools::screenOf(m_connection, number);
    if (!screen)
        return;
    m_root = screen->root;
    m_begin = atom(m_connection, "_NET_STARTUP_INFO_BEGIN");
    m_more = atom(m_connection, "_NET_STARTUP_INFO");
    // Startup messages are sent to the root window for whoever listens to its property changes.
    const std::uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &rootMask);
    const xcb_window_t window = xcb_generate_id(m_connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(m_connection, window);
    sync(m_connection);
    m_window = window;
}

FakeLauncher::~FakeLauncher() {
    // xcb_connect returns an object even when connecting fails, and that one has to be released
    // here too.
    xcb_disconnect(m_connection);
}

std::uint32_t FakeLauncher::serverTime() {
    m_lastPropertyTime.reset();
    // Appending zero bytes leaves the value as it was, yet the server still reports a property
    // change, and handle() stores that event's time. The flush is needed because waiting for an
    // event does not send buffered requests.
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, atom(m_connection, "_QUORVEL_TEST_CLOCK"),
                        XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(m_connection);
    while (!m_lastPropertyTime && !xcb_connection_has_error(m_connection))
        if (const Owned<xcb_generic_event_t> event{xcb_wait_for_event(m_connection)})
            handle(*event);
    return m_lastPropertyTime.value_or(XCB_CURRENT_TIME);
}

void FakeLauncher::takeFocus() {
    // The server ignores a focus request older than the last focus change, so a fresh time is
    // fetched first.
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, m_window, serverTime());
    sync(m_connection);
}

std::uint32_t FakeLauncher::focus() const {
    Owned<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return reply ? reply->focus : XCB_NONE;
}

void FakeLauncher::announce(const QByteArray& id) {
    broadcast("new: ID=" + id + " NAME=Quorvel BIN=quorvel ICON=org.quorvel.Quorvel SCREEN=0");
}

void FakeLauncher::broadcast(const QByteArray& message) {
    // The terminating zero is sent too, since it is what marks the end for the receiver. A text of
    // 40 bytes becomes 41 and goes out as chunks of 20, 20 and 1, the last padded with zeros by
    // the event's initialisation.
    const QByteArray bytes = message + '\0';
    for (qsizetype at = 0; at < bytes.size(); at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = m_window;
        event.type = at == 0 ? m_begin : m_more;
        std::memcpy(event.data.data8, bytes.constData() + at, std::min<qsizetype>(20, bytes.size() - at));
        // The constructor selected this mask on the root window, so this connection also receives
        // its own broadcasts.
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
    xcb_flush(m_connection);
}

std::vector<QByteArray> FakeLauncher::takeMessages() {
    readEvents();
    return std::exchange(m_messages, {});
}

void FakeLauncher::readEvents() {
    while (const Owned<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)})
        handle(*event);
}

void FakeLauncher::handle(const xcb_generic_event_t& event) {
    // The top bit marks events sent by a client rather than generated by the server; without
    // masking it off, startup messages would not match.
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (change.window == m_window)
            m_lastPropertyTime = change.time;
        return;
    }
    const auto& chunk = reinterpret_cast<const xcb_client_message_event_t&>(event);
    if (type != XCB_CLIENT_MESSAGE || chunk.format != 8 || (chunk.type != m_begin && chunk.type != m_more))
        return;
    // A message begins with its first chunk; a chunk of none under way is a stray.
    if (chunk.type == m_begin)
        m_partial[chunk.window].clear();
    else if (!m_partial.count(chunk.window))
        return;
    // Chunks are gathered per sending window, so interleaved messages from different senders do
    // not mix.
    QByteArray& message = m_partial[chunk.window];
    message.append(reinterpret_cast<const char*>(chunk.data.data8), 20);
    if (const qsizetype end = message.indexOf('\0'); end >= 0) {
        m_messages.push_back(message.left(end));
        m_partial.erase(chunk.window);
    }
}

std::optional<QByteArray> FakeLauncher::text(std::uint32_t window, const char* property) const {
    // The length counts 32-bit units, so at most 4096 bytes are read. A missing property gives
    // nullopt, an empty one of format 8 an empty array.
    Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, atom(m_connection, property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8)
        return std::nullopt;
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

std::optional<std::uint32_t> FakeLauncher::value(std::uint32_t window, const char* property) const {
    Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, atom(m_connection, property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
        nullptr));
    // A missing property reports format 0 and is rejected here, as is an empty one by its length.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}
