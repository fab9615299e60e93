/*
 * Reads sway's windows and acts on them over its IPC socket. Each request opens a connection of
 * its own, writes one message and reads one answer, so the object holds no state but the socket
 * path. windows() and stack() fetch the layout tree afresh: the first lists the views in tree
 * order with the focused one in front, the second sorts them into layers per workspace to tell
 * front from back. Actions are text commands addressed by container id, done when sway reports
 * success for them.
 */
#include "Platform/Wayland/Sway/SwayWindows.hpp"

#include "Platform/Wayland/Sway/SwayIpc.hpp"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// sway answers at once; a compositor that hangs must not hang a cue.
constexpr int answerTimeoutMs = 2000;

// Owns the descriptor, so that each early return in request() closes it. Copies are barred because
// two owners would close the same number twice; -1 stands for no connection and is not closed.
class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by sway into an error here instead of a SIGPIPE, which would end the process.
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// Fills the whole buffer or fails. The timeout starts anew for each piece, so it limits the
// silence between pieces and not the whole read. A size of 0 succeeds at once, which an answer
// without payload relies on.
bool readAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, answerTimeoutMs);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // 0 means that sway closed the connection before the buffer was full, which is as much a
        // failure as an error.
        if (got <= 0)
            return false;
        data += got;
        size -= std::size_t(got);
    }
    return true;
}

// The view `node` is, when it is one: a container with a process and no children of its own.
std::optional<DesktopWindow> viewOf(const QJsonObject& node, bool scratchpad) {
    // A missing pid reads as 0, and the test below turns the node away.
    const qint64 pid = node.value(QLatin1String("pid")).toInteger();
    const QString type = node.value(QLatin1String("type")).toString();
    if (pid <= 0 || !node.value(QLatin1String("nodes")).toArray().isEmpty() ||
        (type != QLatin1String("con") && type != QLatin1String("floating_con")))
        return std::nullopt;
    DesktopWindow window;
    window.id = quint64(node.value(QLatin1String("id")).toInteger());
    window.pid = pid_t(pid);
    window.title = node.value(QLatin1String("name")).toString();
    window.focused = node.value(QLatin1String("focused")).toBool();
    window.minimized = scratchpad;
    const QJsonObject x11 = node.value(QLatin1String("window_properties")).toObject();
    window.appId = node.value(QLatin1String("app_id")).toString();
    // X11 windows have no app_id in sway's tree, so their window class takes its place.
    if (window.appId.isEmpty())
        window.appId = x11.value(QLatin1String("class")).toString();
    window.instance = x11.value(QLatin1String("instance")).toString();
    // The container's rectangle, decorations included, in the layout's coordinates, which are the outputs'.
    const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
    window.bounds =
        QRectF(rect.value(QLatin1String("x")).toDouble(), rect.value(QLatin1String("y")).toDouble(),
               rect.value(QLatin1String("width")).toDouble(), rect.value(QLatin1String("height")).toDouble());
    // Where the node has no "visible", a view counts as on screen unless it lies in the
    // scratchpad.
    window.onScreen = node.value(QLatin1String("visible")).toBool(!scratchpad);
    // 0 is not full screen, 1 fills the workspace and 2 covers all outputs.
    window.fullScreen = node.value(QLatin1String("fullscreen_mode")).toInt() != 0;
    return window;
}

// sway keeps the scratchpad's windows below a workspace of this name.
bool isScratchpad(const QJsonObject& node) {
    return node.value(QLatin1String("name")).toString() == QLatin1String("__i3_scratch");
}

// Every view below `node`, in tree order; `hidden` for those below the scratchpad's workspace.
void collect(const QJsonObject& node, bool hidden, std::vector<DesktopWindow>& windows) {
    // Once true it is handed down, so views nested in containers inside the scratchpad count as
    // minimised too.
    const bool scratchpad = hidden || isScratchpad(node);
    if (auto window = viewOf(node, scratchpad))
        windows.push_back(std::move(*window));
    // Floating windows have an array of their own beside "nodes"; reading only one would lose the
    // others.
    for (const auto key : {QLatin1String("nodes"), QLatin1String("floating_nodes")}) {
        for (const QJsonValue& child : node.value(key).toArray())
            collect(child.toObject(), scratchpad, windows);
    }
}

// How sway draws a workspace, top first: its full-screen view, then the floating windows (the last one on top), then
// the tiled ones, which do not overlap. A view full screen over all outputs is above everything.
struct Layers {
    std::vector<DesktopWindow> global, fullScreen, floating, tiled;
};

// `floating` and `fullScreen` are inherited on the way down: when a container with mode 1 holds
// two views of mode 0, both go to the full-screen layer.
void stackViews(const QJsonObject& node, bool scratchpad, bool floating, bool fullScreen, Layers& layers) {
    const int mode = node.value(QLatin1String("fullscreen_mode")).toInt();
    fullScreen = fullScreen || mode == 1;
    if (auto window = viewOf(node, scratchpad)) {
        // The first match wins: mode 2 goes before an inherited full screen, and a floating view
        // that is full screen is drawn with the full-screen ones, not the floating ones.
        auto& layer = mode == 2    ? layers.global
                      : fullScreen ? layers.fullScreen
                      : floating   ? layers.floating
                                   : layers.tiled;
        layer.push_back(std::move(*window));
    }
    for (const QJsonValue& child : node.value(QLatin1String("nodes")).toArray())
        stackViews(child.toObject(), scratchpad, floating, fullScreen, layers);
    const QJsonArray above = node.value(QLatin1String("floating_nodes")).toArray();
    // Walked backwards, as the last one is on top: floating windows A, B, C are added as C, B, A.
    for (qsizetype i = above.size() - 1; i >= 0; --i)
        stackViews(above.at(i).toObject(), scratchpad, true, fullScreen, layers);
}

// Goes down from the root to the workspaces and gives each its own Layers. Views over all outputs
// are also gathered in `global`, because they lie above the layers of every workspace, not just
// their own.
void stackWorkspaces(const QJsonObject& node, bool scratchpad, std::vector<Layers>& workspaces, Layers& global) {
    scratchpad = scratchpad || isScratchpad(node);
    if (node.value(QLatin1String("type")).toString() == QLatin1String("workspace")) {
        Layers layers;
        stackViews(node, scratchpad, false, false, layers);
        global.global.insert(global.global.end(), layers.global.begin(), layers.global.end());
        workspaces.push_back(std::move(layers));
        return;
    }
    for (const QJsonValue& child : node.value(QLatin1String("nodes")).toArray())
        stackWorkspaces(child.toObject(), scratchpad, workspaces, global);
}

// Window 12 and "focus" give "[con_id=12] focus", which limits the command to that one container.
QByteArray forWindow(const DesktopWindow& window, const char* command) {
    return "[con_id=" + QByteArray::number(window.id) + "] " + command;
}

} // namespace

SwayWindows::SwayWindows(QByteArray socketPath) : m_socketPath(std::move(socketPath)) {}

// None at the first step that fails. Since the connection serves this one exchange, the first
// message read from it is the answer, and no late answer to an earlier request can be taken for
// it.
std::optional<QByteArray> SwayWindows::request(quint32 type, const QByteArray& payload) const {
    Socket socket(SwayIpc::connectTo(m_socketPath));
    if (socket.fd() < 0)
        return std::nullopt;
    const QByteArray message = SwayIpc::message(type, payload);
    if (!writeAll(socket.fd(), message.constData(), std::size_t(message.size())))
        return std::nullopt;
    char headerBytes[SwayIpc::headerLength];
    if (!readAll(socket.fd(), headerBytes, SwayIpc::headerLength))
        return std::nullopt;
    const auto header = SwayIpc::header(headerBytes);
    if (!header)
        return std::nullopt;
    // Left uninitialised because readAll() either fills every byte or the answer is dropped.
    QByteArray answer(qsizetype(header->payloadLength), Qt::Uninitialized);
    if (!readAll(socket.fd(), answer.data(), header->payloadLength))
        return std::nullopt;
    return answer;
}

std::vector<DesktopWindow> SwayWindows::windowsInTree(const QJsonDocument& tree) {
    std::vector<DesktopWindow> windows;
    collect(tree.object(), false, windows);
    // With no focused view the list stays in tree order.
    std::stable_partition(windows.begin(), windows.end(), [](const DesktopWindow& w) { return w.focused; });
    return windows;
}

std::vector<DesktopWindow> SwayWindows::stackInTree(const QJsonDocument& tree) {
    std::vector<Layers> workspaces;
    Layers global;
    stackWorkspaces(tree.object(), false, workspaces, global);
    std::vector<DesktopWindow> stack = std::move(global.global);
    for (Layers& layers : workspaces) {
        // A workspace with tiled A, floating B and full-screen C adds C, B, A. Its own `global`
        // layer is left out here, as those views already head the stack.
        for (auto* layer : {&layers.fullScreen, &layers.floating, &layers.tiled})
            stack.insert(stack.end(), std::make_move_iterator(layer->begin()), std::make_move_iterator(layer->end()));
    }
    // What is out of sight is below everything on screen.
    std::stable_partition(stack.begin(), stack.end(), [](const DesktopWindow& w) { return w.onScreen; });
    return stack;
}

std::optional<QJsonDocument> SwayWindows::tree() const {
    const auto answer = request(SwayIpc::getTree, {});
    if (!answer)
        return std::nullopt;
    QJsonDocument tree = QJsonDocument::fromJson(*answer);
    // An answer that is no JSON object gives none, so that it is not taken for a desktop without
    // windows.
    if (!tree.isObject())
        return std::nullopt;
    return tree;
}

std::optional<std::vector<DesktopWindow>> SwayWindows::windows() {
    const auto read = tree();
    if (!read)
        return std::nullopt;
    return windowsInTree(*read);
}

std::optional<std::vector<DesktopWindow>> SwayWindows::stack() {
    const auto read = tree();
    if (!read)
        return std::nullopt;
    return stackInTree(*read);
}

bool SwayWindows::command(const QByteArray& command) const {
    const auto answer = request(SwayIpc::runCommand, command);
    if (!answer)
        return false;
    const QJsonArray results = QJsonDocument::fromJson(*answer).array();
    // sway sends one result for each command in the text. The check for an empty list is needed
    // because all_of is true for one, and an unreadable answer would then count as success.
    return !results.isEmpty() && std::all_of(results.begin(), results.end(), [](const QJsonValue& result) {
        return result.toObject().value(QLatin1String("success")).toBool();
    });
}

bool SwayWindows::activate(const DesktopWindow& window) {
    return command(forWindow(window, "focus"));
}

// The scratchpad stands in for minimising; viewOf() reports the views in it as minimised.
bool SwayWindows::minimize(const DesktopWindow& window) {
    return command(forWindow(window, "move scratchpad"));
}

// The second command is sent only when the first succeeded, and both must succeed for true.
bool SwayWindows::restore(const DesktopWindow& window) {
    // Shown again where the user sees it, then back among the tiled windows it was taken from.
    return command(forWindow(window, "scratchpad show")) && command(forWindow(window, "floating disable"));
}

// "enable" rather than a toggle, so a window that is already full screen stays so.
bool SwayWindows::makeFullScreen(const DesktopWindow& window) {
    return command(forWindow(window, "fullscreen enable"));
}

std::optional<QString> SwayWindows::activationUnavailableReason() {
    // Asks for the tree rather than just connecting, so that a socket on which nobody answers
    // counts as unavailable too.
    if (request(SwayIpc::getTree, {}))
        return std::nullopt;
    return QStringLiteral(
        "Quorvel cannot reach sway's IPC socket (SWAYSOCK), so it cannot bring applications forward.");
}
