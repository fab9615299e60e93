#include "Platform/Gui/SwayWindows.hpp"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr quint32 runCommand = 0;
constexpr quint32 getTree = 4;
constexpr char magic[] = "i3-ipc";
constexpr std::size_t magicLength = sizeof(magic) - 1;
constexpr std::size_t headerLength = magicLength + 8;
// sway answers at once; a compositor that hangs must not hang a cue.
constexpr int answerTimeoutMs = 2000;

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
        if (got <= 0)
            return false;
        data += got;
        size -= std::size_t(got);
    }
    return true;
}

// Every view below `node`, in tree order; `hidden` for those below the scratchpad's workspace.
void collect(const QJsonObject& node, bool hidden, std::vector<DesktopWindow>& windows) {
    const bool scratchpad = hidden || node.value(QLatin1String("name")).toString() == QLatin1String("__i3_scratch");
    const QJsonArray tiled = node.value(QLatin1String("nodes")).toArray();
    const QJsonArray floating = node.value(QLatin1String("floating_nodes")).toArray();
    const qint64 pid = node.value(QLatin1String("pid")).toInteger();
    const QString type = node.value(QLatin1String("type")).toString();
    if (pid > 0 && tiled.isEmpty() && (type == QLatin1String("con") || type == QLatin1String("floating_con"))) {
        DesktopWindow window;
        window.id = quint64(node.value(QLatin1String("id")).toInteger());
        window.pid = pid_t(pid);
        window.title = node.value(QLatin1String("name")).toString();
        window.focused = node.value(QLatin1String("focused")).toBool();
        window.minimized = scratchpad;
        const QJsonObject x11 = node.value(QLatin1String("window_properties")).toObject();
        window.appId = node.value(QLatin1String("app_id")).toString();
        if (window.appId.isEmpty())
            window.appId = x11.value(QLatin1String("class")).toString();
        window.instance = x11.value(QLatin1String("instance")).toString();
        windows.push_back(std::move(window));
    }
    for (const QJsonValue& child : tiled)
        collect(child.toObject(), scratchpad, windows);
    for (const QJsonValue& child : floating)
        collect(child.toObject(), scratchpad, windows);
}

QByteArray forWindow(const DesktopWindow& window, const char* command) {
    return "[con_id=" + QByteArray::number(window.id) + "] " + command;
}

} // namespace

SwayWindows::SwayWindows(QByteArray socketPath) : m_socketPath(std::move(socketPath)) {}

std::optional<QByteArray> SwayWindows::request(quint32 type, const QByteArray& payload) const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_socketPath.isEmpty() || std::size_t(m_socketPath.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, m_socketPath.constData(), std::size_t(m_socketPath.size()));
    Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0 || ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;
    QByteArray message(magic, magicLength);
    const quint32 length = quint32(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message.append(payload);
    if (!writeAll(socket.fd(), message.constData(), std::size_t(message.size())))
        return std::nullopt;
    char header[headerLength];
    if (!readAll(socket.fd(), header, headerLength) || std::memcmp(header, magic, magicLength) != 0)
        return std::nullopt;
    quint32 answerLength = 0;
    std::memcpy(&answerLength, header + magicLength, 4);
    // A tree of thousands of windows stays well below this; more is no answer of sway's.
    if (answerLength > 64u * 1024 * 1024)
        return std::nullopt;
    QByteArray answer(qsizetype(answerLength), Qt::Uninitialized);
    if (!readAll(socket.fd(), answer.data(), answerLength))
        return std::nullopt;
    return answer;
}

std::vector<DesktopWindow> SwayWindows::windowsInTree(const QJsonDocument& tree) {
    std::vector<DesktopWindow> windows;
    collect(tree.object(), false, windows);
    std::stable_partition(windows.begin(), windows.end(), [](const DesktopWindow& w) { return w.focused; });
    return windows;
}

std::optional<std::vector<DesktopWindow>> SwayWindows::windows() {
    const auto answer = request(getTree, {});
    if (!answer)
        return std::nullopt;
    const QJsonDocument tree = QJsonDocument::fromJson(*answer);
    if (!tree.isObject())
        return std::nullopt;
    return windowsInTree(tree);
}

bool SwayWindows::command(const QByteArray& command) const {
    const auto answer = request(runCommand, command);
    if (!answer)
        return false;
    const QJsonArray results = QJsonDocument::fromJson(*answer).array();
    return !results.isEmpty() && std::all_of(results.begin(), results.end(), [](const QJsonValue& result) {
        return result.toObject().value(QLatin1String("success")).toBool();
    });
}

bool SwayWindows::activate(const DesktopWindow& window) {
    return command(forWindow(window, "focus"));
}

bool SwayWindows::minimize(const DesktopWindow& window) {
    return command(forWindow(window, "move scratchpad"));
}

bool SwayWindows::restore(const DesktopWindow& window) {
    // Shown again where the user sees it, then back among the tiled windows it was taken from.
    return command(forWindow(window, "scratchpad show")) && command(forWindow(window, "floating disable"));
}

std::optional<QString> SwayWindows::activationUnavailableReason() {
    if (request(getTree, {}))
        return std::nullopt;
    return QStringLiteral("Quorvel cannot reach sway's IPC socket (SWAYSOCK), so it cannot bring applications forward.");
}
