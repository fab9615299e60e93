/*
 * Posts switched() when a property on the root window moves from one value to another. The
 * constructor selects property events, reads the starting value and drains what queued meanwhile;
 * after that each socket wake-up compares a fresh reading with m_desktop. Without a connection no
 * notifier is made, so nothing is posted.
 */
#include "Platform/X11/X11DesktopSwitches.hpp"

X11DesktopSwitches::X11DesktopSwitches(const QByteArray& display) : m_connection(X11Connection::open(display)) {
    if (!m_connection)
        return;
    xcb_connection_t* x = m_connection->get();
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selected before the first read, so a change made between the two still arrives as an event.
    xcb_change_window_attributes(x, m_connection->root(), XCB_CW_EVENT_MASK, &mask);
    m_desktop = currentDesktop();
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { takeEvents(); });
    // What came while the value was read waits in xcb's queue, which the socket no longer tells.
    takeEvents();
}

X11DesktopSwitches::~X11DesktopSwitches() = default;

void X11DesktopSwitches::takeEvents() {
    // Waiting for a reply can queue further events, so the queue is polled again after each read.
    while (propertyNotified()) {
        const auto now = currentDesktop();
        if (!now)
            continue; // the manager went; the next one's first value is no switch
        const bool switched = m_desktop && *m_desktop != *now;
        m_desktop = now;
        if (switched)
            this->switched().post();
    }
    // A broken connection leaves its socket readable, which would wake the notifier without end.
    if (m_connection->hasError())
        m_notifier->setEnabled(false);
}

bool X11DesktopSwitches::propertyNotified() {
    bool notified = false;
    // Drains the whole queue, so several changes waiting together cost one read.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection->get())) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            notified |= notify->window == m_connection->root() &&
                        notify->atom == m_connection->atom(X11Connection::NetCurrentDesktop);
        }
        std::free(event);
    }
    return notified;
}

std::optional<std::uint32_t> X11DesktopSwitches::currentDesktop() const {
    xcb_connection_t* x = m_connection->get();
    const auto values = x11Values(
        x11Reply(x, xcb_get_property_reply,
                 xcb_get_property(x, 0, m_connection->root(), m_connection->atom(X11Connection::NetCurrentDesktop),
                                  XCB_ATOM_CARDINAL, 0, 1)));
    if (values.empty())
        return std::nullopt;
    return values.front();
}
