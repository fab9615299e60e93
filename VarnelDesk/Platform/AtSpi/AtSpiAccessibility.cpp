/*
 * Reads other applications' interface elements over the AT-SPI bus and presses their actions. An
 * element is a bus name and an object path, plus the answers it has kept; ElementReads fills those
 * on demand under the element's mutex. attribute() asks for one value at a time, while
 * attributes() gathers the messages, sends them together and matches answers to reads by index.
 * topLevels() reads in rounds and keeps the layout it found, so that a later call can ask for the
 * same things in one round and fall back to a full reading when something differs. Raising a
 * window goes to a callback, not the bus.
 */
#include "Platform/AtSpi/AtSpiAccessibility.hpp"

#include "Platform/AtSpi/AtSpiBus.hpp"
#include "Platform/AtSpi/AtSpiKeyBinding.hpp"
#include "Platform/AtSpi/AtSpiRoles.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QRect>

#include <algorithm>
#include <array>
#include <deque>
#include <mutex>
#include <unistd.h>

namespace {

using namespace AtSpiProtocol;
using namespace AtSpiRoles;

// The coordinate type sent with GetExtents: positions count from the screen's corner, not from the
// window's.
constexpr quint32 screenCoordinates = 0;

// How far below an application's windows its menu bar is looked for, and how many elements that may examine.
constexpr int menuBarDepth = 5;
constexpr int menuBarSearchLimit = 400;

// The position in the list matters as much as the fields: it is the number sent back to the bus
// with DoAction and GetKeyBinding, so a list must not be sorted or filtered before it is kept.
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

    // Guards the kept answers below. ElementReads holds it during the bus call too, so two threads
    // asking the same element for the same thing send one request. It is not recursive: a method
    // that holds it must not call role(), states() or actions() on the same element.
    std::mutex mutex;
    // Empty means not read yet, or that the last answer failed; either way the next reading asks
    // the bus. The same holds for states and actions.
    std::optional<quint32> role;
    std::optional<std::array<quint32, 2>> states;
    std::optional<std::vector<Action>> actions;
    std::optional<QString> binding;       // of the press action, when the action list gave none
    std::shared_ptr<AtSpiElement> window; // of a menu bar: the top-level it was found in
};

// Null for a null reference and for an element of another implementation, which callers check
// before using it. The const is cast away because a reading stores its answer in the element.
std::shared_ptr<AtSpiElement> atSpi(const AccessibilityElementRef& element) {
    return std::const_pointer_cast<AtSpiElement>(std::dynamic_pointer_cast<const AtSpiElement>(element));
}

// The 64 state bits arrive as two 32-bit words, the low one first. A shorter answer counts as a
// failed one, so has() can index both words.
std::optional<std::array<quint32, 2>> statesIn(const QDBusMessage& reply) {
    const auto words = firstArgument<QList<uint>>(reply);
    if (!words || words->size() < 2)
        return std::nullopt;
    return std::array<quint32, 2>{(*words)[0], (*words)[1]};
}

// The state is a bit number below 64. State 40, for example, is bit 8 of the second word: 40 / 32
// = 1 and 40 % 32 = 8.
bool has(const std::array<quint32, 2>& words, quint32 state) {
    return words[state / 32] & (1u << (state % 32));
}

// A failed call gives none, while an element without actions gives an empty list. The difference
// matters to actions(), which keeps an empty list but asks again after none.
std::optional<std::vector<Action>> actionsIn(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    std::vector<Action> list;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        // The three strings must be taken in the order they are sent, so the description is read
        // although it is dropped.
        QString name, description, binding;
        argument.beginStructure();
        argument >> name >> description >> binding;
        argument.endStructure();
        list.push_back({name, binding});
    }
    argument.endArray();
    return list;
}

// The request for an element's name, as titleIn() reads the answer.
QDBusMessage nameMessage(const QString& service, const QString& path) {
    return AtSpiBus::message(service, path, propertiesInterface, QStringLiteral("Get"),
                             {accessibleInterface, QStringLiteral("Name")});
}

// A failed answer gives an empty value; an element with a blank name gives an empty string.
// Callers that need plain text turn the first into the second themselves.
AccessibilityValue titleIn(const QDBusMessage& reply) {
    if (const auto value = firstArgument<QDBusVariant>(reply))
        return value->variant().toString();
    return {};
}

// The elements are new objects with nothing kept, even where the caller already holds one for the
// same path. This is why isSameElement() compares names and paths.
std::vector<AccessibilityElementRef> childrenIn(const QDBusMessage& reply) {
    std::vector<AccessibilityElementRef> result;
    for (auto& [service, path] : references(reply))
        result.push_back(std::make_shared<AtSpiElement>(std::move(service), std::move(path)));
    return result;
}

// The answer is one structure of four integers, so it has to be opened before the numbers can be
// read.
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

// What an element reads of itself over the bus, and keeps where it is the same for every reading.
class ElementReads {
public:
    explicit ElementReads(AtSpiBus& bus) : bus(bus) {}

    AtSpiBus& bus;

    // Asks once and keeps the answer for the life of the element object. A failed call stores
    // nothing, so the next one tries again.
    std::optional<quint32> role(AtSpiElement& element) {
        std::lock_guard lock(element.mutex);
        if (!element.role)
            element.role = firstArgument<uint>(
                bus.call(element.service, element.path, accessibleInterface, QStringLiteral("GetRole")));
        return element.role;
    }

    // Kept like the role, so later calls on the same object give the states as first read. A batch
    // reading replaces them, and an element fetched anew starts without any.
    std::optional<std::array<quint32, 2>> states(AtSpiElement& element) {
        std::lock_guard lock(element.mutex);
        if (!element.states)
            element.states =
                statesIn(bus.call(element.service, element.path, accessibleInterface, QStringLiteral("GetState")));
        return element.states;
    }

    // False also when the states could not be read. A caller that must tell the two apart calls
    // states() first, as attribute() does.
    bool hasState(AtSpiElement& element, quint32 state) {
        const auto words = states(element);
        return words && has(*words, state);
    }

    std::optional<std::vector<Action>> actions(AtSpiElement& element) {
        std::lock_guard lock(element.mutex);
        if (!element.actions)
            element.actions =
                actionsIn(bus.call(element.service, element.path, actionInterface, QStringLiteral("GetActions")));
        return element.actions;
    }

    // Which action presses the element; none when it has no such action.
    std::optional<int> pressIndex(AtSpiElement& element) {
        const auto list = actions(element);
        if (!list)
            return std::nullopt;
        // The first matching action wins, and its place in the list as the bus sent it is the
        // result.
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
        // pressIndex() has already fetched the list, so this normally takes the kept copy. It
        // comes before the lock below because actions() takes the same mutex.
        QString binding = (*actions(element))[size_t(*index)].binding;
        if (binding.isEmpty()) {
            std::lock_guard lock(element.mutex);
            // A failed or blank answer is kept as an empty string, so the question is put once per
            // element object and not for both the shortcut's key and its modifiers.
            if (!element.binding)
                element.binding = firstArgument<QString>(bus.call(element.service, element.path, actionInterface,
                                                                  QStringLiteral("GetKeyBinding"), {*index}))
                                      .value_or(QString());
            binding = *element.binding;
        }
        return AtSpiKeyBinding::parse(binding);
    }

    // The list itself is not kept: each call asks the bus again and makes new element objects.
    std::vector<std::shared_ptr<AtSpiElement>> children(AtSpiElement& element) {
        std::vector<std::shared_ptr<AtSpiElement>> result;
        for (auto& [service, path] :
             references(bus.call(element.service, element.path, accessibleInterface, QStringLiteral("GetChildren"))))
            result.push_back(std::make_shared<AtSpiElement>(std::move(service), std::move(path)));
        return result;
    }

    // An application's top-level windows with their roles and states, read in two rounds; none when its children
    // cannot be read.
    std::optional<std::vector<std::shared_ptr<AtSpiElement>>> windows(AtSpiElement& application) {
        const auto reply =
            bus.call(application.service, application.path, accessibleInterface, QStringLiteral("GetChildren"));
        // Told apart from an application without windows, which gives an empty list.
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        std::vector<std::shared_ptr<AtSpiElement>> children;
        std::vector<QDBusMessage> messages;
        for (auto& [service, path] : references(reply)) {
            // The messages are built before the strings are moved into the element; the other way
            // round they would carry empty names.
            messages.push_back(AtSpiBus::message(service, path, accessibleInterface, QStringLiteral("GetRole")));
            messages.push_back(AtSpiBus::message(service, path, accessibleInterface, QStringLiteral("GetState")));
            children.push_back(std::make_shared<AtSpiElement>(std::move(service), std::move(path)));
        }
        const auto answers = bus.callAll(messages);
        std::vector<std::shared_ptr<AtSpiElement>> result;
        // Child n has its role at answer 2n and its states at 2n + 1: for the third child these
        // are answers 4 and 5. This relies on one answer per message, in the order sent.
        for (std::size_t index = 0; index < children.size(); ++index) {
            auto& child = children[index];
            // No lock is needed, since no one else holds these new elements yet. With role and
            // states filled in, the search for the active window needs no further call.
            child->role = firstArgument<uint>(answers[2 * index]);
            child->states = statesIn(answers[2 * index + 1]);
            if (child->role && isTopLevelRole(*child->role))
                result.push_back(std::move(child));
        }
        return result;
    }

    QDBusMessage extentsMessage(const AtSpiElement& element) const {
        return AtSpiBus::message(element.service, element.path, componentInterface, QStringLiteral("GetExtents"),
                                 {screenCoordinates});
    }

    // Read afresh each time: a window moves.
    std::optional<QRect> extents(AtSpiElement& element) {
        // Without global extents no message is sent, and position and size stay empty.
        if (!bus.globalExtents)
            return std::nullopt;
        return extentsIn(bus.send(extentsMessage(element)));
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
            // Active windows go to the head of the queue, so their elements are examined before
            // those of the other windows at the same depth. The states kept here belong to objects
            // made for this search.
            if (hasState(*window, activeState))
                waiting.push_front({window, window, 1});
            else
                waiting.push_back({window, window, 1});
        }
        // The limit counts elements taken from the queue, windows included, and bounds the calls
        // made on a large or slow application. When it is reached the result is null, as when
        // there is no menu bar.
        for (int examined = 0; !waiting.empty() && examined < menuBarSearchLimit; ++examined) {
            // A copy, because pop_front() destroys the entry it came from.
            const Waiting next = waiting.front();
            waiting.pop_front();
            if (role(*next.element) == menuBar) {
                next.element->window = next.window;
                return next.element;
            }
            // Windows are depth 1, so elements down to depth 5 are examined, but those at depth 5
            // are not asked for their children.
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
        AccessibilityAttribute name;
        std::optional<std::size_t> reply;   // index of its answer
        std::optional<std::size_t> actions; // the press action's list, read with enabled since a press follows
    };

    // Needs read.reply to be set. Every kept field it touches is overwritten with the new answer,
    // even with none after a failure, so a batch refreshes what single readings would take from
    // the element.
    AccessibilityValue valueOf(const BatchRead& read, const std::vector<QDBusMessage>& replies) {
        AtSpiElement& element = *read.element;
        const QDBusMessage& reply = replies[*read.reply];
        // Held to the end, which is why the role and states are stored directly here and not
        // through role() and states(), which would lock the mutex a second time.
        std::lock_guard lock(element.mutex);
        if (read.actions)
            element.actions = actionsIn(replies[*read.actions]);
        switch (read.name) {
        case AccessibilityAttribute::role:
            element.role = firstArgument<uint>(reply);
            return element.role ? AccessibilityValue(roleOf(*element.role)) : AccessibilityValue();
        case AccessibilityAttribute::title:
            return titleIn(reply);
        case AccessibilityAttribute::children:
            return childrenIn(reply);
        case AccessibilityAttribute::standardWindow:
            element.role = firstArgument<uint>(reply);
            return element.role ? AccessibilityValue(isStandardWindow(*element.role)) : AccessibilityValue();
        case AccessibilityAttribute::position:
        case AccessibilityAttribute::size: {
            const auto frame = extentsIn(reply);
            if (!frame)
                return {};
            return read.name == AccessibilityAttribute::position ? AccessibilityValue(QPointF(frame->topLeft()))
                                                                 : AccessibilityValue(QSizeF(frame->size()));
        }
        default:
            break;
        }
        // Enabled, active and minimized: the element's states.
        element.states = statesIn(reply);
        // What is left are the attributes for which stateOf() has an answer, since attributes()
        // gives a reply index to no others; the dereference below depends on that.
        if (!element.states)
            return {};
        return has(*element.states, *stateOf(read.name));
    }
};

} // namespace

AtSpiAccessibility::AtSpiAccessibility(const QDBusConnection& sessionBus)
    : m_bus(std::make_shared<AtSpiBus>(sessionBus)) {
    // The bus is given an address, not a copy, so the destructor has to take it back.
    m_bus->setNotice(&enabledChanged());
    m_bus->schedule(true);
}

AtSpiAccessibility::~AtSpiAccessibility() {
    // The bus is held by a shared pointer and may outlive this object; without this it could still
    // use the address it was given.
    m_bus->setNotice(nullptr);
}

bool AtSpiAccessibility::isEnabled() {
    return m_bus->status() == AtSpiBus::Status::on;
}

// Weaker than isEnabled(): a bus that can be reached but is not on counts as available.
bool AtSpiAccessibility::isAvailable() {
    return m_bus->status() != AtSpiBus::Status::unreachable;
}

bool AtSpiAccessibility::requestEnable() {
    return m_bus->requestEnable();
}

AccessibilityElementRef AtSpiAccessibility::applicationElement(pid_t pid) {
    for (auto& [service, path] :
         references(m_bus->call(registryService, rootPath, accessibleInterface, QStringLiteral("GetChildren")))) {
        // Applications are asked in the order the registry lists them and the search stops at the
        // first match. One whose process cannot be told does not match; with no match the result
        // is null.
        if (m_bus->pidOf(service) == pid)
            return std::make_shared<AtSpiElement>(std::move(service), std::move(path));
    }
    return nullptr;
}

void AtSpiAccessibility::setMessagingTimeout(std::chrono::milliseconds timeout) {
    m_bus->setTimeout(timeout);
}

// An empty value stands for a foreign element, a failed reading and an attribute the element does
// not have; the caller cannot tell these apart.
AccessibilityValue AtSpiAccessibility::attribute(const AccessibilityElementRef& element, AccessibilityAttribute name) {
    const auto target = atSpi(element);
    if (!target)
        return {};
    AtSpiBus& bus = *m_bus;
    ElementReads read{bus};
    switch (name) {
    case AccessibilityAttribute::children: {
        std::vector<AccessibilityElementRef> result;
        for (auto& child : read.children(*target))
            result.push_back(std::move(child));
        return result;
    }
    case AccessibilityAttribute::role:
        if (const auto role = read.role(*target))
            return roleOf(*role);
        return {};
    case AccessibilityAttribute::title:
        return titleIn(bus.send(nameMessage(target->service, target->path)));
    case AccessibilityAttribute::enabled:
    case AccessibilityAttribute::active:
    case AccessibilityAttribute::minimized:
        // Separates a failed reading, which gives an empty value, from a state that is not set,
        // which gives false. hasState() then uses the states just kept.
        if (!read.states(*target))
            return {};
        return read.hasState(*target, *stateOf(name));
    case AccessibilityAttribute::windows:
    case AccessibilityAttribute::activeWindow: {
        // Windows and the active window are answered for an application element alone; the role is
        // kept, so repeated questions do not ask for it again.
        if (read.role(*target) != application)
            return {};
        const auto windows = read.windows(*target);
        if (!windows)
            return {};
        if (name == AccessibilityAttribute::activeWindow) {
            for (const auto& window : *windows) {
                // The first active window in the bus's order. One whose states could not be read
                // is passed over.
                if (window->states && has(*window->states, activeState))
                    return AccessibilityElementRef(window);
            }
            return {};
        }
        return std::vector<AccessibilityElementRef>(windows->begin(), windows->end());
    }
    case AccessibilityAttribute::standardWindow:
        if (const auto role = read.role(*target))
            return isStandardWindow(*role);
        return {};
    case AccessibilityAttribute::position:
    case AccessibilityAttribute::size: {
        const auto frame = read.extents(*target);
        if (!frame)
            return {};
        if (name == AccessibilityAttribute::position)
            return QPointF(frame->topLeft());
        return QSizeF(frame->size());
    }
    case AccessibilityAttribute::window:
        // Set by menuBarOf() on the menu bar it returns. Elements reached by reading children do
        // not carry it, not even the children of that menu bar.
        if (target->window)
            return AccessibilityElementRef(target->window);
        return {};
    case AccessibilityAttribute::menuBar:
        if (read.role(*target) != application)
            return {};
        if (auto bar = read.menuBarOf(*target))
            return AccessibilityElementRef(std::move(bar));
        return {};
    case AccessibilityAttribute::shortcutKey:
    case AccessibilityAttribute::shortcutModifiers: {
        // Key and modifiers are two attributes of one binding. The second question parses the kept
        // text again without a new call.
        const auto equivalent = read.equivalent(*target);
        if (!equivalent)
            return {};
        if (name == AccessibilityAttribute::shortcutKey)
            return equivalent->key;
        return equivalent->modifiers;
    }
    case AccessibilityAttribute::checkMark:
        // The bus tells no mark apart from the item's title.
        return {};
    }
    return {};
}

// The result has one value per read, in the same order. For title, enabled and window of one
// element, the title is message 0, the states message 1 and the actions message 2; window has no
// message and is read through attribute() after the batch.
std::vector<AccessibilityValue> AtSpiAccessibility::attributes(const std::vector<AccessibilityRead>& reads) {
    AtSpiBus& bus = *m_bus;
    ElementReads elements{bus};
    std::vector<ElementReads::BatchRead> batch;
    std::vector<QDBusMessage> messages;
    const auto add = [&messages](QDBusMessage message) {
        messages.push_back(std::move(message));
        return messages.size() - 1;
    };
    for (const auto& read : reads) {
        // A null or foreign element stays in the batch without a message, so that batch and reads
        // keep the same indexes.
        ElementReads::BatchRead entry{atSpi(read.element), read.attribute, std::nullopt, std::nullopt};
        if (const auto& element = entry.element) {
            const QString& service = element->service;
            const QString& path = element->path;
            const AccessibilityAttribute name = read.attribute;
            if (name == AccessibilityAttribute::role || name == AccessibilityAttribute::standardWindow)
                entry.reply = add(AtSpiBus::message(service, path, accessibleInterface, QStringLiteral("GetRole")));
            else if (name == AccessibilityAttribute::title)
                entry.reply = add(nameMessage(service, path));
            else if (name == AccessibilityAttribute::children)
                entry.reply = add(AtSpiBus::message(service, path, accessibleInterface, QStringLiteral("GetChildren")));
            else if (stateOf(name))
                entry.reply = add(AtSpiBus::message(service, path, accessibleInterface, QStringLiteral("GetState")));
            else if ((name == AccessibilityAttribute::position || name == AccessibilityAttribute::size) &&
                     bus.globalExtents)
                entry.reply = add(elements.extentsMessage(*element));
            // A second message for the same read. Its answer fills the element's action list, so a
            // press that follows can find its index without asking.
            if (name == AccessibilityAttribute::enabled)
                entry.actions = add(AtSpiBus::message(service, path, actionInterface, QStringLiteral("GetActions")));
        }
        batch.push_back(std::move(entry));
    }
    // Sent together, so the wait is not one round trip for each value.
    const auto replies = bus.callAll(messages);
    std::vector<AccessibilityValue> values;
    values.reserve(reads.size());
    for (std::size_t index = 0; index < batch.size(); ++index) {
        if (!batch[index].element)
            values.emplace_back();
        else if (batch[index].reply)
            values.push_back(elements.valueOf(batch[index], replies));
        else
            values.push_back(attribute(reads[index].element, reads[index].attribute));
    }
    return values;
}

// The process belongs to the bus name, so elements that share a service give the same answer
// whatever their path.
std::optional<pid_t> AtSpiAccessibility::processIdentifier(const AccessibilityElementRef& element) {
    const auto target = atSpi(element);
    if (!target)
        return std::nullopt;
    return m_bus->pidOf(target->service);
}

std::optional<std::vector<AccessibilityAction>> AtSpiAccessibility::actions(const AccessibilityElementRef& element) {
    const auto target = atSpi(element);
    if (!target)
        return std::nullopt;
    ElementReads read{*m_bus};
    const auto list = read.actions(*target);
    if (!list)
        return std::nullopt;
    const bool pressable =
        std::any_of(list->begin(), list->end(), [](const Action& action) { return isPressName(action.name); });
    // GTK 3 takes the action away from a disabled item: it is still an item, only not available now.
    const auto role = pressable ? std::nullopt : read.role(*target);
    // A menu item without a press action still reports press when its states were read and show it
    // disabled. If the states cannot be read, the list is empty. For a pressable element neither
    // role nor states is asked.
    if (pressable || (role && isMenuItemRole(*role) && read.states(*target) && !read.hasState(*target, enabledState)))
        return std::vector{AccessibilityAction::press};
    return std::vector<AccessibilityAction>{};
}

// True when the application itself answers DoAction with true. A failed call, a missing press
// action and any action other than press give false.
bool AtSpiAccessibility::performAction(const AccessibilityElementRef& element, AccessibilityAction action) {
    const auto target = atSpi(element);
    if (!target || action != AccessibilityAction::press)
        return false;
    const auto index = ElementReads(*m_bus).pressIndex(*target);
    if (!index)
        return false;
    return firstArgument<bool>(
               m_bus->call(target->service, target->path, actionInterface, QStringLiteral("DoAction"), {*index}))
        .value_or(false);
}

AccessibilityStatus AtSpiAccessibility::performActionStatus(const AccessibilityElementRef& element,
                                                            AccessibilityAction action) {
    if (action != AccessibilityAction::raise)
        return Accessibility::performActionStatus(element, action);
    const auto target = atSpi(element);
    if (!target)
        return AccessibilityStatus::invalidElement;
    AtSpiBus& bus = *m_bus;
    // A window that left the bus no longer answers for its extents.
    const auto frame = ElementReads(bus).extents(*target);
    const auto pid = bus.pidOf(target->service);
    // Without global extents there is no frame for any window, so the raise cannot be completed,
    // and that says nothing about the element. With them, a missing frame or process means the
    // element is gone.
    if (!frame || !pid)
        return bus.globalExtents ? AccessibilityStatus::invalidElement : AccessibilityStatus::cannotComplete;
    const auto title = titleIn(bus.send(nameMessage(target->service, target->path)));
    // Without a raiser the result is failure. A title that cannot be read does not stop the raise;
    // the raiser gets an empty string and has the process and frame to go by.
    if (!m_raiser ||
        !m_raiser(*pid, QRectF(*frame), std::holds_alternative<QString>(title) ? std::get<QString>(title) : QString()))
        return AccessibilityStatus::failure;
    return AccessibilityStatus::success;
}

void AtSpiAccessibility::setWindowRaiser(WindowRaiser raiser) {
    m_raiser = std::move(raiser);
}

bool AtSpiAccessibility::isSameElement(const AccessibilityElementRef& a, const AccessibilityElementRef& b) {
    const auto first = atSpi(a);
    const auto second = atSpi(b);
    // Null and foreign elements are compared as pointers, so two null references count as the
    // same.
    if (!first || !second)
        return a == b;
    return first->service == second->service && first->path == second->path;
}

// What a full reading asked: the bus's applications (this process's among them) with their processes, and of each
// application other than this one its children.
struct AtSpiAccessibility::Layout {
    using References = std::vector<std::pair<QString, QString>>;
    struct Application {
        QString service;
        QString path;
        pid_t pid = 0;
        References children;
    };
    // As the registry gave it, order included, since the next reading is compared with it as a
    // whole.
    References listed;
    // Runs parallel to listed, this process included, so both can be walked with one index.
    std::vector<pid_t> listedPids;
    // Shorter than listed when this process is on the bus, so its indexes do not match those of
    // listed.
    std::vector<Application> applications;
};

namespace {

using TopLevel = AtSpiAccessibility::TopLevel;

// Each window's role, title and states, asked in that order.
void askWindow(std::vector<QDBusMessage>& messages, const QString& service, const QString& path) {
    // topLevelIn() takes the answers by position, and both readings step three answers per window.
    // A change here has to be made in all of them.
    messages.push_back(AtSpiBus::message(service, path, accessibleInterface, QStringLiteral("GetRole")));
    messages.push_back(nameMessage(service, path));
    messages.push_back(AtSpiBus::message(service, path, accessibleInterface, QStringLiteral("GetState")));
}

// The top-level one among a window's three answers.
std::optional<TopLevel> topLevelIn(const QDBusMessage* answers, const QString& applicationName, pid_t pid) {
    // Expects three answers in a row, as askWindow() asked them. The role decides: without it the
    // window is left out, while a missing title becomes an empty string and missing states mean
    // not active.
    const auto role = firstArgument<uint>(answers[0]);
    if (!role || !isTopLevelRole(*role))
        return std::nullopt;
    const auto title = titleIn(answers[1]);
    const auto states = statesIn(answers[2]);
    return TopLevel{pid, applicationName, std::holds_alternative<QString>(title) ? std::get<QString>(title) : QString(),
                    states && has(*states, activeState)};
}

QString nameIn(const QDBusMessage& answer) {
    const auto name = titleIn(answer);
    return std::holds_alternative<QString>(name) ? std::get<QString>(name) : QString();
}

} // namespace

std::optional<std::vector<AtSpiAccessibility::TopLevel>> AtSpiAccessibility::topLevels() {
    std::shared_ptr<const Layout> layout;
    {
        // Held just to copy the pointer, not during the bus calls. The copy keeps the layout alive
        // if another thread replaces it meanwhile.
        std::lock_guard lock(m_layoutMutex);
        layout = m_layout;
    }
    if (layout) {
        if (auto again = readTopLevelsAgain(*layout))
            return again;
    }
    // Reached without a kept layout, or when the short reading found a difference. The registry is
    // asked again, since the list in the old layout can no longer be relied on.
    return readTopLevels(m_bus->call(registryService, rootPath, accessibleInterface, QStringLiteral("GetChildren")));
}

// One round: the answers count only where the bus lists the same applications, each with the same processes and
// children, as the layout; none otherwise.
std::optional<std::vector<AtSpiAccessibility::TopLevel>> AtSpiAccessibility::readTopLevelsAgain(const Layout& layout) {
    AtSpiBus& bus = *m_bus;
    // A bus name keeps its process; one the bus forgot (after a new connection) may be another's.
    for (std::size_t index = 0; index < layout.listed.size(); ++index) {
        // Uses what the bus object already knows and sends nothing, so a stale layout is dropped
        // before the large batch goes out.
        if (bus.knownPid(layout.listed[index].first) != layout.listedPids[index])
            return std::nullopt;
    }
    // The order is the registry, then for each application its name, its children and three
    // messages per known window. Two applications with two and one windows make 1 + (2 + 6) + (2 +
    // 3) = 14 messages.
    std::vector<QDBusMessage> messages{
        AtSpiBus::message(registryService, rootPath, accessibleInterface, QStringLiteral("GetChildren"))};
    for (const auto& application : layout.applications) {
        messages.push_back(nameMessage(application.service, application.path));
        messages.push_back(AtSpiBus::message(application.service, application.path, accessibleInterface,
                                             QStringLiteral("GetChildren")));
        for (const auto& [service, path] : application.children)
            askWindow(messages, service, path);
    }
    const auto answers = bus.callAll(messages);
    // The windows asked about came from the old layout, so a new, missing or reordered application
    // makes all the answers unusable, not just its own.
    if (answers.front().type() != QDBusMessage::ReplyMessage || references(answers.front()) != layout.listed)
        return std::nullopt;
    std::vector<TopLevel> result;
    // Answer 0 was the registry's. From here next must move exactly as the messages were added:
    // two per application, then three per window.
    std::size_t next = 1;
    for (const auto& application : layout.applications) {
        const QString name = nameIn(answers[next]);
        // Checked before the window answers are used, because they were asked for the children the
        // layout remembers. A window opened or closed since then ends the short reading.
        if (answers[next + 1].type() != QDBusMessage::ReplyMessage ||
            references(answers[next + 1]) != application.children)
            return std::nullopt;
        next += 2;
        for (std::size_t window = 0; window < application.children.size(); ++window, next += 3) {
            if (auto topLevel = topLevelIn(&answers[next], name, application.pid))
                result.push_back(std::move(*topLevel));
        }
    }
    return result;
}

std::optional<std::vector<AtSpiAccessibility::TopLevel>>
AtSpiAccessibility::readTopLevels(const QDBusMessage& registry) {
    AtSpiBus& bus = *m_bus;
    // Without the registry's list there is nothing to report, and the layout kept earlier stays in
    // place.
    if (registry.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    auto layout = std::make_shared<Layout>();
    // Round two: the process of each application the bus daemon has not named yet. This process is left out: its
    // windows are served by its main thread, which may be the one waiting here.
    const pid_t self = getpid();
    {
        layout->listed = references(registry);
        const auto& listed = layout->listed;
        std::vector<std::optional<pid_t>> known;
        std::vector<QDBusMessage> messages;
        for (const auto& [service, path] : listed) {
            known.push_back(bus.knownPid(service));
            // One message for each process not known yet, so there may be fewer answers than
            // applications.
            if (!known.back())
                messages.push_back(AtSpiBus::pidMessage(service));
        }
        const auto answers = bus.callAll(messages);
        auto answer = answers.begin();
        bool allKnown = true;
        for (std::size_t index = 0; index < listed.size(); ++index) {
            // An application whose process cannot be told stays in the reading with process 0, so
            // its windows are still reported.
            pid_t pid = known[index].value_or(0);
            if (!known[index]) {
                // The iterator moves for unknown applications alone. With three listed and the
                // second known, answer 0 belongs to the first and answer 1 to the third.
                if (const auto read = firstArgument<uint>(*answer++)) {
                    pid = pid_t(*read);
                    bus.rememberPid(listed[index].first, pid);
                } else {
                    allKnown = false;
                }
            }
            // Added before this process is skipped, which keeps the list in step with listed.
            layout->listedPids.push_back(pid);
            if (pid == self)
                continue;
            layout->applications.push_back({listed[index].first, listed[index].second, pid, {}});
        }
        // An application whose process could not be told is asked afresh next time too.
        if (!allKnown)
            layout->listedPids.assign(listed.size(), -1);
    }
    // Round three: each application's name and windows.
    std::vector<QDBusMessage> messages;
    for (const auto& application : layout->applications) {
        messages.push_back(nameMessage(application.service, application.path));
        messages.push_back(AtSpiBus::message(application.service, application.path, accessibleInterface,
                                             QStringLiteral("GetChildren")));
    }
    const auto answers = bus.callAll(messages);
    struct Window {
        // An index into applications and names, since the windows of all applications go into one
        // flat list for the next round.
        std::size_t application;
        QString service;
        QString path;
    };
    std::vector<Window> windows;
    std::vector<QString> names;
    bool complete = true;
    for (std::size_t index = 0; index < layout->applications.size(); ++index) {
        names.push_back(nameIn(answers[2 * index]));
        const QDBusMessage& children = answers[2 * index + 1];
        // One application that did not answer does not fail the whole reading. Its windows may be
        // absent from the result, and the layout is then not kept.
        complete = complete && children.type() == QDBusMessage::ReplyMessage;
        layout->applications[index].children = references(children);
        for (const auto& [service, path] : layout->applications[index].children)
            windows.push_back({index, service, path});
    }
    // Round four: each window's role, title and states.
    messages.clear();
    for (const Window& window : windows)
        askWindow(messages, window.service, window.path);
    const auto details = bus.callAll(messages);
    std::vector<TopLevel> result;
    // Window n has its answers at 3n to 3n + 2. The result follows the order of the applications
    // and, within each, of their children.
    for (std::size_t index = 0; index < windows.size(); ++index) {
        const auto application = windows[index].application;
        if (auto topLevel = topLevelIn(&details[3 * index], names[application], layout->applications[application].pid))
            result.push_back(std::move(*topLevel));
    }
    {
        std::lock_guard lock(m_layoutMutex);
        // An incomplete reading clears the kept layout, so the next call reads in full and does
        // not compare against a list with gaps. The move comes last because the loop above still
        // uses the layout.
        m_layout = complete ? std::move(layout) : nullptr;
    }
    return result;
}

qint64 AtSpiAccessibility::requestCount() const {
    return m_bus->requestCount();
}
