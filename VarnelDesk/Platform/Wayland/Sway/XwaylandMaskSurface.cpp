/*
 * Puts up mask panels as X11 windows over one xcb connection that they share. A background task
 * opens the connection and interns the atoms; Shared::connection() collects the result once it is
 * ready, so it must have returned non-null before live is used. A panel creates its window when
 * constructed, maps it in show() and destroys it in close(), and its record in Shared follows
 * along. The mutex guards those records because windows() may read them from any thread; live and
 * exposed have no lock and belong to the main thread.
 */
#include "Platform/Wayland/Sway/XwaylandMaskSurface.hpp"

#include <QSet>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

struct Atoms {
    xcb_atom_t windowType = XCB_NONE, notification = XCB_NONE, name = XCB_NONE, utf8 = XCB_NONE;
};

// Waits for the server's reply, so it runs on the connecting thread. The 0 has the server create
// an atom that does not exist yet; a failed request gives XCB_NONE, which the panel checks for
// before using the atom.
xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

struct Connection {
    xcb_connection_t* connection = nullptr;
    Atoms atoms;
};

Connection connect(const QByteArray& display) {
    if (display.isEmpty())
        return {};
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    // xcb_connect returns an object even when it fails, so the error check decides, and a failed
    // connection must still be disconnected to free it.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return {};
    }
    return {connection,
            {intern(connection, "_NET_WM_WINDOW_TYPE"), intern(connection, "_NET_WM_WINDOW_TYPE_NOTIFICATION"),
             intern(connection, "_NET_WM_NAME"), intern(connection, "UTF8_STRING")}};
}

} // namespace

// Owned jointly by the surface and its panels, so the connection stays open until the last of them
// is gone, even if a panel outlives the surface.
struct XwaylandMaskSurface::Shared {
    struct Record {
        quint32 id = 0;
        QString title;
        QRectF frame;
        bool shown = false;
    };

    ~Shared() {
        // get() waits for the connecting thread to finish, so a connection that comes up late is
        // still closed here.
        if (connecting.valid())
            live = connecting.get();
        if (live.connection)
            xcb_disconnect(live.connection);
    }

    // The connection once it is up and sound; null before and without. Main thread.
    xcb_connection_t* connection() {
        // The zero wait only asks whether the result is there. get() leaves the future invalid, so
        // live is filled once and later calls go straight to the error check.
        if (connecting.valid() && connecting.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            live = connecting.get();
        return live.connection && !xcb_connection_has_error(live.connection) ? live.connection : nullptr;
    }

    // Reads what the server has sent so far without waiting. Main thread.
    void takeEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(live.connection)) {
            // The top bit only marks an event that another client sent, so it is masked off before
            // the type is compared.
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_EXPOSE)
                exposed.insert(reinterpret_cast<xcb_expose_event_t*>(event)->window);
            else if (type == XCB_MAP_NOTIFY)
                exposed.insert(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
            else if (type == XCB_UNMAP_NOTIFY)
                exposed.remove(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window);
            std::free(event);
        }
    }

    // Does nothing when no record has the id.
    void update(quint32 id, bool shown) {
        std::lock_guard lock(mutex);
        const auto record =
            std::find_if(records.begin(), records.end(), [id](const Record& candidate) { return candidate.id == id; });
        if (record != records.end())
            record->shown = shown;
    }

    std::future<Connection> connecting;
    Connection live;
    // Windows mapped or exposed and not unmapped since, as far as takeEvents() has read.
    QSet<xcb_window_t> exposed;
    mutable std::mutex mutex;
    std::vector<Record> records;
};

namespace {

class XwaylandMaskPanel final : public MaskPanel {
public:
    XwaylandMaskPanel(std::shared_ptr<XwaylandMaskSurface::Shared> shared, const QRect& frame, const QString& title)
        : m_shared(std::move(shared)), m_frame(frame) {
        // Taken from live without a check: createPanel() has just had a non-null connection().
        xcb_connection_t* connection = m_shared->live.connection;
        const Atoms& atoms = m_shared->live.atoms;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        m_window = xcb_generate_id(connection);
        // xcb reads the values in ascending order of their mask bits: background pixel,
        // override-redirect (1, so no window manager places or frames it), then the event mask
        // that brings the events takeEvents() reads.
        const uint32_t values[] = {screen->black_pixel, 1, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(frame.x()),
                          int16_t(frame.y()), uint16_t(frame.width()), uint16_t(frame.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        // wlroots hands the keyboard to a new unmanaged window unless its type says it never wants it.
        if (atoms.windowType != XCB_NONE && atoms.notification != XCB_NONE)
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_window, atoms.windowType, XCB_ATOM_ATOM, 32, 1,
                                &atoms.notification);
        // The title is set twice: as UTF-8 for readers of _NET_WM_NAME, and as WM_NAME, whose
        // STRING type is Latin-1 and cannot hold other characters.
        const QByteArray utf8 = title.toUtf8(), latin1 = title.toLatin1();
        if (atoms.name != XCB_NONE && atoms.utf8 != XCB_NONE)
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_window, atoms.name, atoms.utf8, 8,
                                uint32_t(utf8.size()), utf8.constData());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(latin1.size()), latin1.constData());
        xcb_flush(connection);
        std::lock_guard lock(m_shared->mutex);
        // Listed from creation as not shown; show() flips the flag and close() removes the record.
        m_shared->records.push_back({m_window, title, frame, false});
    }
    ~XwaylandMaskPanel() override { close(); }

    QRectF frame() const override { return m_frame; }
    quint64 windowId() const override { return isVisible() ? m_window : 0; }
    bool isVisible() const override { return m_shown && !m_closed; }
    bool isUnoccluded() const override {
        if (!isVisible() || !m_shared->connection())
            return false;
        // Events are read only when this is asked. One call takes in those of all panels, which is
        // why the set is shared and not kept per panel.
        m_shared->takeEvents();
        return m_shared->exposed.contains(m_window);
    }
    void show() override {
        xcb_connection_t* connection = m_shared->connection();
        if (m_closed || !connection)
            return;
        // Mapping alone leaves the window at its place in the stack, so it is also raised above
        // its siblings; calling show() again raises it once more.
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_map_window(connection, m_window);
        xcb_configure_window(connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(connection);
        m_shown = true;
        m_shared->update(m_window, true);
    }
    void close() override {
        if (m_closed)
            return;
        // Set first, so the destructor's call after an explicit close() returns early and the
        // window is destroyed once.
        m_closed = true;
        // With the connection broken there is no window left to destroy, but the record below must
        // still go, or windows() would keep listing the panel.
        if (xcb_connection_t* connection = m_shared->connection()) {
            xcb_destroy_window(connection, m_window);
            xcb_flush(connection);
        }
        m_shared->exposed.remove(m_window);
        std::lock_guard lock(m_shared->mutex);
        std::erase_if(m_shared->records, [this](const auto& record) { return record.id == m_window; });
    }

private:
    std::shared_ptr<XwaylandMaskSurface::Shared> m_shared;
    QRectF m_frame;
    xcb_window_t m_window = XCB_NONE;
    bool m_shown = false;
    bool m_closed = false;
};

} // namespace

XwaylandMaskSurface::XwaylandMaskSurface(QByteArray display) : m_shared(std::make_shared<Shared>()) {
    // Connecting and interning wait on the server, so they run on a thread of their own; the
    // display name is moved into the task, which uses nothing of this object.
    m_shared->connecting = std::async(std::launch::async, [display = std::move(display)] { return connect(display); });
}

XwaylandMaskSurface::~XwaylandMaskSurface() = default;

std::unique_ptr<MaskPanel> XwaylandMaskSurface::createPanel(quint32, const QRectF& frame, const QString& title) {
    // The frame alone places it: X coordinates are sway's layout coordinates, as the displays' bounds are.
    if (!m_shared->connection() || frame.isEmpty())
        return nullptr;
    return std::make_unique<XwaylandMaskPanel>(m_shared, frame.toRect(), title);
}

std::vector<WindowInfo> XwaylandMaskSurface::windows() const {
    std::lock_guard lock(m_shared->mutex);
    std::vector<WindowInfo> list;
    // Two passes put the shown panels first and keep creation order within each group: with A not
    // shown and B and C shown, the list is B, C, A.
    for (const bool shown : {true, false}) {
        for (const Shared::Record& record : m_shared->records) {
            if (record.shown == shown)
                list.push_back({record.id, getpid(), 0, record.frame, record.title, shown});
        }
    }
    return list;
}
