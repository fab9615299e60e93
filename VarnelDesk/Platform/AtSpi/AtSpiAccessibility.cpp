#include "Platform/AtSpi/AtSpiAccessibility.hpp"

#include "Platform/AtSpi/AtSpiKeyBinding.hpp"
#include "Platform/SessionKind.hpp"
#include "Runtime/MainThread.hpp"
#include "Runtime/QueueNames.hpp"
#include "Runtime/SerialQueue.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QHash>
#include <QRect>

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");
const QString componentInterface = QStringLiteral("org.a11y.atspi.Component");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString nullPath = QStringLiteral("/org/a11y/atspi/null");

// AT-SPI roles and states (atspi-constants.h).
enum Role : quint32 {
    checkMenuItem = 8,
    dialog = 16,
    frame = 23,
    menu = 33,
    menuBar = 34,
    menuItem = 35,
    popupMenu = 41,
    radioMenuItem = 45,
    separator = 50,
    tearoffMenuItem = 59,
    window = 69,
    application = 75,
};
constexpr quint32 activeState = 1;
constexpr quint32 enabledState = 8;
constexpr quint32 iconifiedState = 15;
constexpr quint32 screenCoordinates = 0;

// How far below an application's windows its menu bar is looked for, and how many elements that may examine.
constexpr int menuBarDepth = 5;
constexpr int menuBarSearchLimit = 400;

enum class Status { unknown, unreachable, off, on };

bool isMenuItemRole(quint32 role) {
    return role == menuItem || role == checkMenuItem || role == radioMenuItem || role == tearoffMenuItem ||
           role == menu;
}

struct Action {
    QString name;
    QString binding;
};

// One element: its bus name and object path, and what it has read of itself.
class AtSpiElement final : public AccessibilityElement {
public:
    AtSpiElement(QString service, QString path) : service(std::move(service)), path(std::move(path)) {}

    const QString service;
    const QString path;

    std::mutex mutex;
    std::optional<quint32> role;
    std::optional<std::array<quint32, 2>> states;
    std::optional<std::vector<Action>> actions;
    std::optional<QString> binding;       // of the press action, when the action list gave none
    std::shared_ptr<AtSpiElement> window; // of a menu bar: the top-level it was found in
};

std::shared_ptr<AtSpiElement> atSpi(const AccessibilityElementRef& element) {
    return std::const_pointer_cast<AtSpiElement>(std::dynamic_pointer_cast<const AtSpiElement>(element));
}

bool isPressName(const QString& name) {
    return name.compare(QLatin1String("click"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("press"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("activate"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("toggle"), Qt::CaseInsensitive) == 0;
}

template <class T> std::optional<T> firstArgument(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<T>(value.value<QDBusArgument>());
    if (!value.canConvert<T>())
        return std::nullopt;
    return value.value<T>();
}

// The (bus name, object path) pairs of an a(so) reply, without the null object.
std::vector<std::pair<QString, QString>> references(const QDBusMessage& reply) {
    std::vector<std::pair<QString, QString>> result;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        if (!service.isEmpty() && path.path() != nullPath)
            result.emplace_back(service, path.path());
    }
    argument.endArray();
    return result;
}

std::optional<std::array<quint32, 2>> statesIn(const QDBusMessage& reply) {
    const auto words = firstArgument<QList<uint>>(reply);
    if (!words || words->size() < 2)
        return std::nullopt;
    return std::array<quint32, 2>{(*words)[0], (*words)[1]};
}

bool has(const std::array<quint32, 2>& words, quint32 state) {
    return words[state / 32] & (1u << (state % 32));
}

std::optional<std::vector<Action>> actionsIn(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    std::vector<Action> list;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name, description, binding;
        argument.beginStructure();
        argument >> name >> description >> binding;
        argument.endStructure();
        list.push_back({name, binding});
    }
    argument.endArray();
    return list;
}

AccessibilityValue titleIn(const QDBusMessage& reply) {
    if (const auto value = firstArgument<QDBusVariant>(reply))
        return value->variant().toString();
    return {};
}

std::vector<AccessibilityElementRef> childrenIn(const QDBusMessage& reply) {
    std::vector<AccessibilityElementRef> result;
    for (auto& [service, path] : references(reply))
        result.push_back(std::make_shared<AtSpiElement>(std::move(service), std::move(path)));
    return result;
}

// An application's own children are its top-levels, whatever role a toolkit gives them (a Qt widget without a main
// window is a "filler"); only menus that pop up there are not windows.
bool isTopLevelRole(quint32 role) {
    return role != popupMenu && role != menu;
}

// What the window reader is told of a window's kind.
AccessibilityValue subroleName(quint32 role) {
    return role == dialog ? QStringLiteral("AXDialog") : QStringLiteral("AXStandardWindow");
}

// The state a Boolean attribute reads: "AXMain" and "AXMinimized" of a window, "AXEnabled" of an item.
quint32 stateOf(QStringView name) {
    if (name == u"AXMain")
        return activeState;
    if (name == u"AXMinimized")
        return iconifiedState;
    return enabledState;
}

std::optional<QRect> extentsIn(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return QRect(x, y, width, height);
}

} // namespace

// The connection to the session bus and to the accessibility bus, and what the bus has told about itself. Shared
// with the jobs that check it, so it outlives the service object when a job is still running.
struct AtSpiAccessibility::Bus {
    explicit Bus(QDBusConnection session) : session(std::move(session)) {}

    // On X11 a window's extents in screen coordinates are global; a native Wayland client knows only its own surface,
    // so there a window's place is unknown rather than a false one.
    const bool globalExtents = !waylandDisplayNamed();
    ~Bus() {
        if (!connectionName.isEmpty())
            QDBusConnection::disconnectFromBus(connectionName);
    }

    QDBusConnection session;
    std::atomic<Status> status{Status::unknown};
    std::atomic<bool> checkPending{false};
    std::atomic<std::chrono::steady_clock::rep> lastCheck{0};
    std::atomic<int> timeoutMs{2000};
    std::atomic<qint64> requests{0};
    Notice* notice = nullptr; // main thread only; cleared when the service goes

    std::mutex mutex; // guards what follows
    QString address;
    QString connectionName;
    std::optional<QDBusConnection> connection;
    QHash<QString, pid_t> pids; // by bus name, which the bus never hands out twice

    // Reads the bus's address and whether it is enabled. Blocks: off the main thread.
    Status check() {
        auto getAddress =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        // Long enough for the session bus to start the bus launcher.
        const auto found = firstArgument<QString>(session.call(getAddress, QDBus::Block, 5000));
        Status result = Status::unreachable;
        if (found && !found->isEmpty()) {
            auto get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      propertiesInterface, QStringLiteral("Get"));
            get.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
            const auto enabled = firstArgument<QDBusVariant>(session.call(get, QDBus::Block, 2000));
            result = enabled && enabled->variant().toBool() ? Status::on : Status::off;
            std::lock_guard lock(mutex);
            if (*found != address) {
                address = *found;
                dropConnection();
            }
        }
        status = result;
        lastCheck = std::chrono::steady_clock::now().time_since_epoch().count();
        return result;
    }

    // check(), then trustChanged() on the main thread when the answer differs from the one before.
    static void refresh(const std::shared_ptr<Bus>& bus) {
        const Status before = bus->status;
        const Status after = bus->check();
        if (after == before)
            return;
        postToMain([weak = std::weak_ptr<Bus>(bus)] {
            if (const auto bus = weak.lock(); bus && bus->notice)
                bus->notice->post();
        });
    }

    // A check on the menu queue unless one is waiting or one ended a moment ago.
    static void schedule(const std::shared_ptr<Bus>& bus, bool force = false) {
        const auto since = std::chrono::steady_clock::now().time_since_epoch().count() - bus->lastCheck;
        if (!force && std::chrono::steady_clock::duration(since) < 500ms)
            return;
        if (bus->checkPending.exchange(true))
            return;
        SerialQueue::named(QueueNames::menus).post([weak = std::weak_ptr<Bus>(bus)] {
            if (const auto bus = weak.lock()) {
                bus->checkPending = false;
                refresh(bus);
            }
        });
    }

    // The answer for a caller: on the main thread the last one read (a fresh check follows), elsewhere a current one.
    Status current(const std::shared_ptr<Bus>& self) {
        if (isMainThread()) {
            schedule(self);
            return status;
        }
        const auto since = std::chrono::steady_clock::now().time_since_epoch().count() - lastCheck;
        if (status == Status::unknown || std::chrono::steady_clock::duration(since) >= 500ms)
            return check();
        return status;
    }

    void dropConnection() {
        if (!connectionName.isEmpty())
            QDBusConnection::disconnectFromBus(connectionName);
        connection.reset();
        connectionName.clear();
        pids.clear();
    }

    // The accessibility bus, connected on first use and again after it went away. Blocks: off the main thread.
    std::optional<QDBusConnection> accessibilityBus() {
        std::unique_lock lock(mutex);
        if (connection && connection->isConnected())
            return connection;
        dropConnection();
        if (address.isEmpty()) {
            lock.unlock();
            check();
            lock.lock();
            if (address.isEmpty())
                return std::nullopt;
        }
        static std::atomic<int> serial{0};
        connectionName = QStringLiteral("quorvel-atspi-%1").arg(++serial);
        auto made = QDBusConnection::connectToBus(address, connectionName);
        if (!made.isConnected()) {
            dropConnection();
            return std::nullopt;
        }
        connection = made;
        return connection;
    }

    static QDBusMessage message(const QString& service, const QString& path, const QString& interface,
                                const QString& method, const QVariantList& arguments = {}) {
        auto message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return message;
    }

    static QDBusMessage disconnected() {
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), QString());
    }

    QDBusMessage send(const QDBusMessage& request) {
        const auto bus = accessibilityBus();
        if (!bus)
            return disconnected();
        ++requests;
        return bus->call(request, QDBus::Block, timeoutMs);
    }

    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) {
        return send(message(service, path, interface, method, arguments));
    }

    // Sends every message before it waits for the first answer; the answers in the same order.
    std::vector<QDBusMessage> callAll(const std::vector<QDBusMessage>& messages) {
        const auto bus = accessibilityBus();
        if (!bus)
            return std::vector<QDBusMessage>(messages.size(), disconnected());
        std::vector<QDBusPendingCall> pending;
        pending.reserve(messages.size());
        for (const auto& message : messages) {
            ++requests;
            pending.push_back(bus->asyncCall(message, timeoutMs));
        }
        std::vector<QDBusMessage> replies;
        replies.reserve(messages.size());
        for (auto& call : pending) {
            call.waitForFinished();
            replies.push_back(call.reply());
        }
        return replies;
    }

    static QDBusMessage pidMessage(const QString& service) {
        return message(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {service});
    }

    std::optional<pid_t> knownPid(const QString& service) {
        std::lock_guard lock(mutex);
        if (const auto found = pids.constFind(service); found != pids.cend())
            return *found;
        return std::nullopt;
    }

    void rememberPid(const QString& service, pid_t pid) {
        std::lock_guard lock(mutex);
        pids.insert(service, pid);
    }

    std::optional<pid_t> pidOf(const QString& service) {
        if (const auto known = knownPid(service))
            return known;
        const auto pid = firstArgument<uint>(send(pidMessage(service)));
        if (!pid)
            return std::nullopt;
        rememberPid(service, pid_t(*pid));
        return pid_t(*pid);
    }

    std::optional<quint32> role(AtSpiElement& element) {
        std::lock_guard lock(element.mutex);
        if (!element.role)
            element.role = firstArgument<uint>(
                call(element.service, element.path, accessibleInterface, QStringLiteral("GetRole")));
        return element.role;
    }

    std::optional<std::array<quint32, 2>> states(AtSpiElement& element) {
        std::lock_guard lock(element.mutex);
        if (!element.states)
            element.states =
                statesIn(call(element.service, element.path, accessibleInterface, QStringLiteral("GetState")));
        return element.states;
    }

    bool hasState(AtSpiElement& element, quint32 state) {
        const auto words = states(element);
        return words && has(*words, state);
    }

    std::optional<std::vector<Action>> actions(AtSpiElement& element) {
        std::lock_guard lock(element.mutex);
        if (!element.actions)
            element.actions =
                actionsIn(call(element.service, element.path, actionInterface, QStringLiteral("GetActions")));
        return element.actions;
    }

    // Which action presses the element; none when it has no such action.
    std::optional<int> pressIndex(AtSpiElement& element) {
        const auto list = actions(element);
        if (!list)
            return std::nullopt;
        for (size_t index = 0; index < list->size(); ++index) {
            if (isPressName((*list)[index].name))
                return int(index);
        }
        return std::nullopt;
    }

    // The press action's shortcut. Qt leaves it out of the action list and answers it on its own.
    std::optional<AtSpiKeyBinding::Equivalent> equivalent(AtSpiElement& element) {
        const auto index = pressIndex(element);
        if (!index)
            return std::nullopt;
        QString binding = (*actions(element))[size_t(*index)].binding;
        if (binding.isEmpty()) {
            std::lock_guard lock(element.mutex);
            if (!element.binding)
                element.binding = firstArgument<QString>(call(element.service, element.path, actionInterface,
                                                              QStringLiteral("GetKeyBinding"), {*index}))
                                      .value_or(QString());
            binding = *element.binding;
        }
        return AtSpiKeyBinding::parse(binding);
    }

    std::vector<std::shared_ptr<AtSpiElement>> children(AtSpiElement& element) {
        std::vector<std::shared_ptr<AtSpiElement>> result;
        for (auto& [service, path] :
             references(call(element.service, element.path, accessibleInterface, QStringLiteral("GetChildren"))))
            result.push_back(std::make_shared<AtSpiElement>(std::move(service), std::move(path)));
        return result;
    }

    // An application's top-level windows with their roles and states, read in two rounds; none when its children
    // cannot be read.
    std::optional<std::vector<std::shared_ptr<AtSpiElement>>> windows(AtSpiElement& application) {
        const auto reply =
            call(application.service, application.path, accessibleInterface, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        std::vector<std::shared_ptr<AtSpiElement>> children;
        std::vector<QDBusMessage> messages;
        for (auto& [service, path] : references(reply)) {
            messages.push_back(message(service, path, accessibleInterface, QStringLiteral("GetRole")));
            messages.push_back(message(service, path, accessibleInterface, QStringLiteral("GetState")));
            children.push_back(std::make_shared<AtSpiElement>(std::move(service), std::move(path)));
        }
        const auto answers = callAll(messages);
        std::vector<std::shared_ptr<AtSpiElement>> result;
        for (std::size_t index = 0; index < children.size(); ++index) {
            auto& child = children[index];
            child->role = firstArgument<uint>(answers[2 * index]);
            child->states = statesIn(answers[2 * index + 1]);
            if (child->role && isTopLevelRole(*child->role))
                result.push_back(std::move(child));
        }
        return result;
    }

    QDBusMessage extentsMessage(const AtSpiElement& element) const {
        return message(element.service, element.path, componentInterface, QStringLiteral("GetExtents"),
                       {screenCoordinates});
    }

    // Read afresh each time: a window moves.
    std::optional<QRect> extents(AtSpiElement& element) {
        if (!globalExtents)
            return std::nullopt;
        return extentsIn(
            call(element.service, element.path, componentInterface, QStringLiteral("GetExtents"), {screenCoordinates}));
    }

    // The menu bar of the application's front window, else of the first window that has one: looked for breadth
    // first, a few levels down. It remembers the window it was found in.
    std::shared_ptr<AtSpiElement> menuBarOf(AtSpiElement& application) {
        struct Waiting {
            std::shared_ptr<AtSpiElement> element;
            std::shared_ptr<AtSpiElement> window;
            int depth;
        };
        std::deque<Waiting> waiting;
        for (auto& window : children(application)) {
            if (hasState(*window, activeState))
                waiting.push_front({window, window, 1});
            else
                waiting.push_back({window, window, 1});
        }
        for (int examined = 0; !waiting.empty() && examined < menuBarSearchLimit; ++examined) {
            const Waiting next = waiting.front();
            waiting.pop_front();
            if (role(*next.element) == menuBar) {
                next.element->window = next.window;
                return next.element;
            }
            if (next.depth < menuBarDepth) {
                for (auto& child : children(*next.element))
                    waiting.push_back({std::move(child), next.window, next.depth + 1});
            }
        }
        return nullptr;
    }

    // One read of a batch: the message that asks it, and how its answer becomes the value (and what the element
    // keeps of it). A read the batch cannot send has no message and is read on its own afterwards.
    struct BatchRead {
        std::shared_ptr<AtSpiElement> element;
        QString name;
        std::optional<std::size_t> reply;   // index of its answer
        std::optional<std::size_t> actions; // the press action's list, read with AXEnabled since a press follows
    };

    AccessibilityValue valueOf(const BatchRead& read, const std::vector<QDBusMessage>& replies) {
        AtSpiElement& element = *read.element;
        const QDBusMessage& reply = replies[*read.reply];
        std::lock_guard lock(element.mutex);
        if (read.actions)
            element.actions = actionsIn(replies[*read.actions]);
        if (read.name == u"AXRole") {
            element.role = firstArgument<uint>(reply);
            return element.role ? AccessibilityValue(roleName(*element.role)) : AccessibilityValue();
        }
        if (read.name == u"AXTitle")
            return titleIn(reply);
        if (read.name == u"AXChildren")
            return childrenIn(reply);
        if (read.name == u"AXSubrole") {
            element.role = firstArgument<uint>(reply);
            return element.role ? subroleName(*element.role) : AccessibilityValue();
        }
        if (read.name == u"AXPosition" || read.name == u"AXSize") {
            const auto frame = extentsIn(reply);
            if (!frame)
                return {};
            return read.name == u"AXPosition" ? AccessibilityValue(QPointF(frame->topLeft()))
                                              : AccessibilityValue(QSizeF(frame->size()));
        }
        // AXEnabled, AXMain and AXMinimized: the element's states.
        element.states = statesIn(reply);
        if (!element.states)
            return {};
        return has(*element.states, stateOf(read.name));
    }
};

AtSpiAccessibility::AtSpiAccessibility(const QDBusConnection& sessionBus) : m_bus(std::make_shared<Bus>(sessionBus)) {
    m_bus->notice = &trustChanged();
    Bus::schedule(m_bus, true);
}

AtSpiAccessibility::~AtSpiAccessibility() {
    m_bus->notice = nullptr;
}

bool AtSpiAccessibility::isProcessTrusted() {
    return m_bus->current(m_bus) == Status::on;
}

bool AtSpiAccessibility::isAvailable() {
    return m_bus->current(m_bus) != Status::unreachable;
}

bool AtSpiAccessibility::requestTrustWithPrompt() {
    const Status before = m_bus->status;
    SerialQueue::named(QueueNames::menus).post([weak = std::weak_ptr<Bus>(m_bus)] {
        const auto bus = weak.lock();
        if (!bus)
            return;
        auto set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                  propertiesInterface, QStringLiteral("Set"));
        set.setArguments(
            {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true))});
        bus->session.call(set, QDBus::Block, 5000);
        Bus::refresh(bus);
    });
    // The bus turns itself on when asked; a failure shows in the check that follows the request.
    if (before == Status::off)
        m_bus->status = Status::on;
    return before == Status::on || before == Status::off;
}

AccessibilityElementRef AtSpiAccessibility::applicationElement(pid_t pid) {
    for (auto& [service, path] : references(m_bus->call(QStringLiteral("org.a11y.atspi.Registry"), rootPath,
                                                        accessibleInterface, QStringLiteral("GetChildren")))) {
        if (m_bus->pidOf(service) == pid)
            return std::make_shared<AtSpiElement>(std::move(service), std::move(path));
    }
    return nullptr;
}

void AtSpiAccessibility::setMessagingTimeout(std::chrono::milliseconds timeout) {
    m_bus->timeoutMs = int(timeout.count());
}

AccessibilityValue AtSpiAccessibility::attribute(const AccessibilityElementRef& element, const QString& name) {
    const auto target = atSpi(element);
    if (!target)
        return {};
    Bus& bus = *m_bus;
    if (name == u"AXChildren") {
        std::vector<AccessibilityElementRef> result;
        for (auto& child : bus.children(*target))
            result.push_back(std::move(child));
        return result;
    }
    if (name == u"AXRole") {
        if (const auto role = bus.role(*target))
            return roleName(*role);
        return {};
    }
    if (name == u"AXTitle") {
        auto get = bus.call(target->service, target->path, propertiesInterface, QStringLiteral("Get"),
                            {accessibleInterface, QStringLiteral("Name")});
        if (const auto value = firstArgument<QDBusVariant>(get))
            return value->variant().toString();
        return {};
    }
    if (name == u"AXEnabled" || name == u"AXMain" || name == u"AXMinimized") {
        if (!bus.states(*target))
            return {};
        return bus.hasState(*target, stateOf(name));
    }
    if (name == u"AXWindows" || name == u"AXFocusedWindow") {
        if (bus.role(*target) != application)
            return {};
        const auto windows = bus.windows(*target);
        if (!windows)
            return {};
        if (name == u"AXFocusedWindow") {
            for (const auto& window : *windows) {
                if (window->states && has(*window->states, activeState))
                    return AccessibilityElementRef(window);
            }
            return {};
        }
        return std::vector<AccessibilityElementRef>(windows->begin(), windows->end());
    }
    if (name == u"AXSubrole") {
        if (const auto role = bus.role(*target))
            return subroleName(*role);
        return {};
    }
    if (name == u"AXPosition" || name == u"AXSize") {
        const auto frame = bus.extents(*target);
        if (!frame)
            return {};
        if (name == u"AXPosition")
            return QPointF(frame->topLeft());
        return QSizeF(frame->size());
    }
    if (name == u"AXWindow") {
        if (target->window)
            return AccessibilityElementRef(target->window);
        return {};
    }
    if (name == u"AXMenuBar") {
        if (bus.role(*target) != application)
            return {};
        if (auto bar = bus.menuBarOf(*target))
            return AccessibilityElementRef(std::move(bar));
        return {};
    }
    if (name == u"AXMenuItemCmdChar" || name == u"AXMenuItemCmdModifiers") {
        const auto equivalent = bus.equivalent(*target);
        if (!equivalent)
            return {};
        if (name == u"AXMenuItemCmdChar")
            return equivalent->key;
        return equivalent->modifiers;
    }
    return {};
}

std::vector<AccessibilityValue> AtSpiAccessibility::attributes(const std::vector<AccessibilityRead>& reads) {
    Bus& bus = *m_bus;
    std::vector<Bus::BatchRead> batch;
    std::vector<QDBusMessage> messages;
    const auto add = [&messages](QDBusMessage message) {
        messages.push_back(std::move(message));
        return messages.size() - 1;
    };
    for (const auto& read : reads) {
        Bus::BatchRead entry{atSpi(read.element), read.attribute, std::nullopt, std::nullopt};
        if (const auto& element = entry.element) {
            const QString& service = element->service;
            const QString& path = element->path;
            if (read.attribute == u"AXRole")
                entry.reply = add(Bus::message(service, path, accessibleInterface, QStringLiteral("GetRole")));
            else if (read.attribute == u"AXTitle")
                entry.reply = add(Bus::message(service, path, propertiesInterface, QStringLiteral("Get"),
                                               {accessibleInterface, QStringLiteral("Name")}));
            else if (read.attribute == u"AXChildren")
                entry.reply = add(Bus::message(service, path, accessibleInterface, QStringLiteral("GetChildren")));
            else if (read.attribute == u"AXEnabled" || read.attribute == u"AXMain" || read.attribute == u"AXMinimized")
                entry.reply = add(Bus::message(service, path, accessibleInterface, QStringLiteral("GetState")));
            else if (read.attribute == u"AXSubrole")
                entry.reply = add(Bus::message(service, path, accessibleInterface, QStringLiteral("GetRole")));
            else if ((read.attribute == u"AXPosition" || read.attribute == u"AXSize") && bus.globalExtents)
                entry.reply = add(bus.extentsMessage(*element));
            if (read.attribute == u"AXEnabled")
                entry.actions = add(Bus::message(service, path, actionInterface, QStringLiteral("GetActions")));
        }
        batch.push_back(std::move(entry));
    }
    const auto replies = bus.callAll(messages);
    std::vector<AccessibilityValue> values;
    values.reserve(reads.size());
    for (std::size_t index = 0; index < batch.size(); ++index) {
        if (!batch[index].element)
            values.emplace_back();
        else if (batch[index].reply)
            values.push_back(bus.valueOf(batch[index], replies));
        else
            values.push_back(attribute(reads[index].element, reads[index].attribute));
    }
    return values;
}

std::optional<pid_t> AtSpiAccessibility::processIdentifier(const AccessibilityElementRef& element) {
    const auto target = atSpi(element);
    if (!target)
        return std::nullopt;
    return m_bus->pidOf(target->service);
}

std::optional<QStringList> AtSpiAccessibility::actionNames(const AccessibilityElementRef& element) {
    const auto target = atSpi(element);
    if (!target)
        return std::nullopt;
    Bus& bus = *m_bus;
    const auto list = bus.actions(*target);
    if (!list)
        return std::nullopt;
    QStringList names;
    for (const auto& action : *list)
        names.append(isPressName(action.name) ? QStringLiteral("AXPress") : action.name);
    // GTK 3 takes the action away from a disabled item: it is still an item, only not available now.
    if (!names.contains(QStringLiteral("AXPress"))) {
        const auto role = bus.role(*target);
        if (role && isMenuItemRole(*role) && bus.states(*target) && !bus.hasState(*target, enabledState))
            names.append(QStringLiteral("AXPress"));
    }
    return names;
}

bool AtSpiAccessibility::performAction(const AccessibilityElementRef& element, const QString& action) {
    const auto target = atSpi(element);
    if (!target || action != u"AXPress")
        return false;
    const auto index = m_bus->pressIndex(*target);
    if (!index)
        return false;
    return firstArgument<bool>(
               m_bus->call(target->service, target->path, actionInterface, QStringLiteral("DoAction"), {*index}))
        .value_or(false);
}

qint32 AtSpiAccessibility::performActionCode(const AccessibilityElementRef& element, const QString& action) {
    if (action != u"AXRaise")
        return Accessibility::performActionCode(element, action);
    const auto target = atSpi(element);
    if (!target)
        return AccessibilityResult::invalidElement;
    Bus& bus = *m_bus;
    // A window that left the bus no longer answers for its extents.
    const auto frame = bus.extents(*target);
    const auto pid = bus.pidOf(target->service);
    if (!frame || !pid)
        return bus.globalExtents ? AccessibilityResult::invalidElement : AccessibilityResult::cannotComplete;
    const auto title = titleIn(bus.call(target->service, target->path, propertiesInterface, QStringLiteral("Get"),
                                        {accessibleInterface, QStringLiteral("Name")}));
    if (!m_raiser ||
        !m_raiser(*pid, QRectF(*frame), std::holds_alternative<QString>(title) ? std::get<QString>(title) : QString()))
        return AccessibilityResult::failure;
    return AccessibilityResult::success;
}

void AtSpiAccessibility::setWindowRaiser(WindowRaiser raiser) {
    m_raiser = std::move(raiser);
}

bool AtSpiAccessibility::isSameElement(const AccessibilityElementRef& a, const AccessibilityElementRef& b) {
    const auto first = atSpi(a);
    const auto second = atSpi(b);
    if (!first || !second)
        return a == b;
    return first->service == second->service && first->path == second->path;
}

std::optional<std::vector<AtSpiAccessibility::TopLevel>> AtSpiAccessibility::topLevels() {
    Bus& bus = *m_bus;
    const auto registry = bus.call(QStringLiteral("org.a11y.atspi.Registry"), rootPath, accessibleInterface,
                                   QStringLiteral("GetChildren"));
    if (registry.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    // Round two: the process of each application the bus daemon has not named yet. This process is left out: its
    // windows are served by its main thread, which may be the one waiting here.
    const pid_t self = getpid();
    std::vector<std::pair<QString, QString>> applications;
    std::vector<pid_t> pids;
    {
        const auto listed = references(registry);
        std::vector<std::optional<pid_t>> known;
        std::vector<QDBusMessage> messages;
        for (const auto& [service, path] : listed) {
            known.push_back(bus.knownPid(service));
            if (!known.back())
                messages.push_back(Bus::pidMessage(service));
        }
        const auto answers = bus.callAll(messages);
        auto answer = answers.begin();
        for (std::size_t index = 0; index < listed.size(); ++index) {
            pid_t pid = known[index].value_or(0);
            if (!known[index]) {
                if (const auto read = firstArgument<uint>(*answer++)) {
                    pid = pid_t(*read);
                    bus.rememberPid(listed[index].first, pid);
                }
            }
            if (pid == self)
                continue;
            applications.push_back(listed[index]);
            pids.push_back(pid);
        }
    }
    // Round three: each application's name and windows.
    std::vector<QDBusMessage> messages;
    for (const auto& [service, path] : applications) {
        messages.push_back(Bus::message(service, path, propertiesInterface, QStringLiteral("Get"),
                                        {accessibleInterface, QStringLiteral("Name")}));
        messages.push_back(Bus::message(service, path, accessibleInterface, QStringLiteral("GetChildren")));
    }
    const auto answers = bus.callAll(messages);
    struct Window {
        std::size_t application;
        QString service;
        QString path;
    };
    std::vector<Window> windows;
    std::vector<std::pair<QString, pid_t>> owners; // each application's name and process
    for (std::size_t index = 0; index < applications.size(); ++index) {
        const auto name = titleIn(answers[2 * index]);
        owners.emplace_back(std::holds_alternative<QString>(name) ? std::get<QString>(name) : QString(), pids[index]);
        for (auto& [service, path] : references(answers[2 * index + 1]))
            windows.push_back({index, std::move(service), std::move(path)});
    }
    // Round four: each window's role, title and states.
    messages.clear();
    for (const Window& window : windows) {
        messages.push_back(Bus::message(window.service, window.path, accessibleInterface, QStringLiteral("GetRole")));
        messages.push_back(Bus::message(window.service, window.path, propertiesInterface, QStringLiteral("Get"),
                                        {accessibleInterface, QStringLiteral("Name")}));
        messages.push_back(Bus::message(window.service, window.path, accessibleInterface, QStringLiteral("GetState")));
    }
    const auto details = bus.callAll(messages);
    std::vector<TopLevel> result;
    for (std::size_t index = 0; index < windows.size(); ++index) {
        const auto role = firstArgument<uint>(details[3 * index]);
        if (!role || !isTopLevelRole(*role))
            continue;
        const auto title = titleIn(details[3 * index + 1]);
        const auto states = statesIn(details[3 * index + 2]);
        const auto& [applicationName, pid] = owners[windows[index].application];
        result.push_back({pid, applicationName,
                          std::holds_alternative<QString>(title) ? std::get<QString>(title) : QString(),
                          states && has(*states, activeState)});
    }
    return result;
}

qint64 AtSpiAccessibility::requestCount() const {
    return m_bus->requests;
}

QString AtSpiAccessibility::roleName(quint32 role) {
    switch (role) {
    case application:
        return QStringLiteral("AXApplication");
    case frame:
    case window:
    case dialog:
        return QStringLiteral("AXWindow");
    case menuBar:
        return QStringLiteral("AXMenuBar");
    case popupMenu:
        return QStringLiteral("AXMenu");
    case menu: // GTK 3: a title holding its submenu's items
    case menuItem:
    case checkMenuItem:
    case radioMenuItem:
    case tearoffMenuItem:
    case separator:
        return QStringLiteral("AXMenuItem");
    default:
        return QStringLiteral("AXUnknown");
    }
}
