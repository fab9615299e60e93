/*
 * Builds trees of fake elements and answers accessibility requests from them. A query about a
 * single element passes through request(), which counts it, runs the test's hook and resolves the
 * reference to a FakeElement or null; the calling method turns null into its own failure answer.
 * The mutex guards the application map, the unreachable set, the hook, the timeout and the
 * records, but elements have no lock of their own. Hooks and action effects run with the mutex
 * released, because it is not recursive and they may call back into the fake.
 */
#include "support/FakeAccessibility.hpp"

#include "Runtime/MainThread.hpp"

#include <algorithm>

namespace {
// An action left out of this table is recorded by performActionStatus() with an empty name before
// the colon.
const std::pair<AccessibilityAction, const char*> actionNames[] = {{AccessibilityAction::press, "press"},
                                                                   {AccessibilityAction::cancel, "cancel"},
                                                                   {AccessibilityAction::raise, "raise"}};
} // namespace

// The two process identifiers start equal but serve different ends: m_pid decides reachability,
// while m_owner is what processIdentifier() answers and can be changed or removed with setOwner().
// Without a title the attribute stays absent, whereas an empty title is stored and read back as an
// empty string.
FakeElement::FakeElement(pid_t pid, AccessibilityRole role, std::optional<QString> title) : m_pid(pid), m_owner(pid) {
    m_attributes.insert(AccessibilityAttribute::role, role);
    if (title)
        m_attributes.insert(AccessibilityAttribute::title, *title);
}

// Goes through attribute(), so a title overridden with std::monostate or with a value that is not
// a string counts as none.
std::optional<QString> FakeElement::title() const {
    const auto value = attribute(AccessibilityAttribute::title);
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    return std::nullopt;
}

FakeElementRef FakeElement::addChild(FakeElementRef child) {
    m_children.push_back(child);
    return child;
}

// Adds two levels, a titled item and the menu inside it, and answers the inner one. The titled
// item gets no action list, so performAction() refuses it, unlike the item made by addSubmenu().
FakeElementRef FakeElement::addMenu(const QString& title) {
    auto item = addChild(std::make_shared<FakeElement>(m_pid, AccessibilityRole::menuItem, title));
    return item->addChild(std::make_shared<FakeElement>(m_pid, AccessibilityRole::menu, std::nullopt));
}

FakeElementRef FakeElement::addItem(const QString& title, std::optional<FakeShortcut> shortcut) {
    auto item = addChild(std::make_shared<FakeElement>(m_pid, AccessibilityRole::menuItem, title));
    // performAction() accepts only listed actions, so an item without this list could not be
    // pressed.
    item->setEnabled(true).setActions(std::vector{AccessibilityAction::press, AccessibilityAction::cancel});
    if (shortcut) {
        item->set(AccessibilityAttribute::shortcutKey, shortcut->character);
        item->set(AccessibilityAttribute::shortcutModifiers, shortcut->modifiers);
    }
    return item;
}

// The title item comes from addItem() and is therefore enabled and pressable itself; only the
// returned menu receives further items.
FakeElementRef FakeElement::addSubmenu(const QString& title) {
    auto item = addItem(title);
    return item->addChild(std::make_shared<FakeElement>(m_pid, AccessibilityRole::menu, std::nullopt));
}

FakeElementRef FakeElement::addSeparator() {
    auto item = addChild(std::make_shared<FakeElement>(m_pid, AccessibilityRole::menuItem, QString()));
    // An empty list differs from none: actions() then succeeds and reports no actions, instead of
    // failing to read them.
    item->setActions(std::vector<AccessibilityAction>{});
    return item;
}

// Replaces an earlier value. A stored std::monostate still counts as an entry, so setting it for
// children hides the real child list.
FakeElement& FakeElement::set(AccessibilityAttribute name, AccessibilityValue value) {
    m_attributes.insert(name, std::move(value));
    return *this;
}

FakeElement& FakeElement::setActions(std::optional<std::vector<AccessibilityAction>> actions) {
    m_actions = std::move(actions);
    return *this;
}

FakeElement& FakeElement::setPressAccepted(bool accepted) {
    m_pressAccepted = accepted;
    return *this;
}

FakeElement& FakeElement::setOwner(std::optional<pid_t> pid) {
    m_owner = pid;
    return *this;
}

// An explicitly set value wins; the children added to the tree are only the fallback, and any
// other unset attribute reads as std::monostate.
AccessibilityValue FakeElement::attribute(AccessibilityAttribute name) const {
    const auto found = m_attributes.constFind(name);
    if (found != m_attributes.cend())
        return *found;
    if (name == AccessibilityAttribute::children)
        return std::vector<AccessibilityElementRef>(m_children.begin(), m_children.end());
    return {};
}

// Repeated calls for a process answer the same element, so a test can keep changing the one that
// the code under test holds.
FakeElementRef FakeAccessibility::application(pid_t pid) {
    std::lock_guard lock(m_mutex);
    auto& element = m_applications[pid];
    if (!element)
        element = std::make_shared<FakeElement>(pid, AccessibilityRole::application, std::nullopt);
    return element;
}

// Takes no lock itself, because application() locks the mutex. If the menu bar attribute was made
// unreadable, the lookup fails and a fresh bar replaces it, so call this before such an override.
FakeElementRef FakeAccessibility::menuBar(pid_t pid) {
    const auto app = application(pid);
    const auto value = app->attribute(AccessibilityAttribute::menuBar);
    if (const auto* bar = std::get_if<AccessibilityElementRef>(&value))
        return std::const_pointer_cast<FakeElement>(std::static_pointer_cast<const FakeElement>(*bar));
    auto bar = std::make_shared<FakeElement>(pid, AccessibilityRole::menuBar, std::nullopt);
    app->set(AccessibilityAttribute::menuBar, AccessibilityElementRef(bar));
    return bar;
}

void FakeAccessibility::setRequestHook(std::function<void()> hook) {
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

QStringList FakeAccessibility::pressedTitles() const {
    std::lock_guard lock(m_mutex);
    return m_pressed;
}

std::optional<std::chrono::milliseconds> FakeAccessibility::messagingTimeout() const {
    std::lock_guard lock(m_mutex);
    return m_timeout;
}

// The result is a bare pointer kept alive by the caller's reference. The count rises before
// anything is checked, so requests that fail are counted too.
const FakeElement* FakeAccessibility::request(const AccessibilityElementRef& element) {
    ++m_requests;
    if (isMainThread())
        ++m_mainThreadRequests;
    // The hook is copied so that it runs unlocked. It also runs before the reachability check
    // below, so a hook calling setUnreachable() already fails the request in progress.
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        hook = m_hook;
    }
    if (hook)
        hook();
    // Gives null for a null reference as well as for an element of another class.
    const auto* fake = dynamic_cast<const FakeElement*>(element.get());
    // An application off the bus answers for none of its elements.
    std::lock_guard lock(m_mutex);
    return fake && !m_unreachable.contains(fake->pid()) ? fake : nullptr;
}

// Does not use request(), so it is neither counted nor announced to the hook. The lock must end
// before application() takes it again.
AccessibilityElementRef FakeAccessibility::applicationElement(pid_t pid) {
    {
        std::lock_guard lock(m_mutex);
        if (m_unreachable.contains(pid))
            return nullptr;
    }
    return application(pid);
}

void FakeAccessibility::setUnreachable(pid_t pid) {
    std::lock_guard lock(m_mutex);
    m_unreachable.insert(pid);
}

void FakeAccessibility::setMessagingTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(m_mutex);
    m_timeout = timeout;
}

AccessibilityValue FakeAccessibility::attribute(const AccessibilityElementRef& element, AccessibilityAttribute name) {
    const auto* fake = request(element);
    return fake ? fake->attribute(name) : AccessibilityValue{};
}

std::vector<AccessibilityValue> FakeAccessibility::attributes(const std::vector<AccessibilityRead>& reads) {
    // Counts the batch once and runs the hook once; the null result is not needed. Three reads
    // with the second unreachable yield value, empty, value, in that order, and raise the count by
    // one.
    request(nullptr);
    std::vector<AccessibilityValue> values;
    for (const auto& read : reads) {
        const auto* fake = dynamic_cast<const FakeElement*>(read.element.get());
        std::lock_guard lock(m_mutex);
        values.push_back(fake && !m_unreachable.contains(fake->pid()) ? fake->attribute(read.attribute)
                                                                      : AccessibilityValue{});
    }
    return values;
}

std::optional<pid_t> FakeAccessibility::processIdentifier(const AccessibilityElementRef& element) {
    const auto* fake = request(element);
    return fake ? fake->m_owner : std::nullopt;
}

std::optional<std::vector<AccessibilityAction>> FakeAccessibility::actions(const AccessibilityElementRef& element) {
    const auto* fake = request(element);
    return fake ? fake->m_actions : std::nullopt;
}

bool FakeAccessibility::performAction(const AccessibilityElementRef& element, AccessibilityAction action) {
    const auto* fake = request(element);
    // The action list must be tested before it is searched, since it may be none.
    if (!fake || !fake->m_pressAccepted || !fake->m_actions ||
        std::find(fake->m_actions->begin(), fake->m_actions->end(), action) == fake->m_actions->end())
        return false;
    std::lock_guard lock(m_mutex);
    m_pressed.append(fake->title().value_or(QString()));
    return true;
}

FakeElement& FakeElement::setActionResult(AccessibilityAction action, AccessibilityStatus status) {
    m_actionResults.insert(action, status);
    return *this;
}

FakeElement& FakeElement::setActionEffect(AccessibilityAction action, std::function<void()> effect) {
    m_actionEffects.insert(action, std::move(effect));
    return *this;
}

FakeElement& FakeElement::setSettable(AccessibilityAttribute name, std::optional<bool> settable) {
    m_settable.insert(name, settable);
    return *this;
}

// Ignores the action list and setPressAccepted(); the outcome depends on setActionResult() alone.
// The attempt is recorded before the status is known, so failures appear too: raising "Notes" adds
// "raise:Notes".
AccessibilityStatus FakeAccessibility::performActionStatus(const AccessibilityElementRef& element,
                                                           AccessibilityAction action) {
    const auto* fake = request(element);
    if (!fake)
        return AccessibilityStatus::invalidElement;
    {
        std::lock_guard lock(m_mutex);
        m_performed.append(nameOf(action) + QLatin1Char(':') + fake->title().value_or(QString()));
    }
    const AccessibilityStatus status = fake->m_actionResults.value(action, AccessibilityStatus::success);
    if (status == AccessibilityStatus::success || status == AccessibilityStatus::cannotComplete) {
        // An action without an effect yields an empty function, which tests false.
        if (const auto effect = fake->m_actionEffects.value(action))
            effect();
    }
    return status;
}

// None means that the element did not resolve or the test scripted a failing query; an attribute
// never mentioned is not settable.
std::optional<bool> FakeAccessibility::isAttributeSettable(const AccessibilityElementRef& element,
                                                           AccessibilityAttribute name) {
    const auto* fake = request(element);
    if (!fake)
        return std::nullopt;
    return fake->m_settable.value(name, false);
}

AccessibilityStatus FakeAccessibility::setAttribute(const AccessibilityElementRef& element, AccessibilityAttribute name,
                                                    const AccessibilityValue& value) {
    const auto* fake = request(element);
    // Both false and none differ from true, so both refuse, and a refused set leaves no record.
    if (!fake || fake->m_settable.value(name, false) != true)
        return AccessibilityStatus::failure;
    std::lock_guard lock(m_mutex);
    // The title is read before the write, so changing the title itself is recorded under the old
    // one.
    m_performed.append(nameOf(name) + QLatin1Char(':') + fake->title().value_or(QString()));
    // The tree is the test's; a set lands on its own element.
    const_cast<FakeElement*>(fake)->set(name, value);
    return AccessibilityStatus::success;
}

// Only counts and runs the hook; messagingTimeout() keeps reporting the global value.
void FakeAccessibility::setElementMessagingTimeout(const AccessibilityElementRef& element, std::chrono::milliseconds) {
    request(element);
}

QStringList FakeAccessibility::performedActions() const {
    std::lock_guard lock(m_mutex);
    return m_performed;
}

QString FakeAccessibility::nameOf(AccessibilityAction action) {
    for (const auto& [known, name] : actionNames) {
        if (known == action)
            return QString::fromLatin1(name);
    }
    return QString();
}

// Other attributes are named by their enum number, which shifts if the enum is reordered.
QString FakeAccessibility::nameOf(AccessibilityAttribute attribute) {
    // Only the attributes a test sets through setAttribute() have a name here.
    return attribute == AccessibilityAttribute::active ? QStringLiteral("active")
                                                       : QStringLiteral("attribute %1").arg(int(attribute));
}
