#pragma once

#include "Platform/AccessibilityPaths.hpp"
#include "Runtime/Notice.hpp"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <variant>
#include <vector>

// An element of another application's interface: the application itself, its menu bar, a menu or an item. Only
// the service that made an element looks inside it.
class AccessibilityElement {
public:
    virtual ~AccessibilityElement() = default;
};

using AccessibilityElementRef = std::shared_ptr<const AccessibilityElement>;

// A value of a kind the program does not read.
struct AccessibilityOtherValue {
    bool operator==(const AccessibilityOtherValue&) const = default;
};

// What an element is, as the menu and window readers tell them apart.
enum class AccessibilityRole : quint8 {
    unknown,
    application,
    window, // a top-level window or dialog
    menuBar,
    menu,     // the list that holds a menu's items, which stands in for none of them
    menuItem, // an item, a title in a menu bar, or a title holding its submenu's items itself
};

// An attribute of an element, and the kind of value it reads as.
enum class AccessibilityAttribute : quint8 {
    role,              // AccessibilityRole
    title,             // text
    children,          // a list of elements
    enabled,           // Boolean: whether an item can be chosen now
    menuBar,           // of an application: the menu bar of its window in front, an element
    window,            // of a menu bar: the window it was found in, an element
    active,            // of a window: Boolean, whether it is the active window
    windows,           // of an application: its top-level windows, a list of elements
    activeWindow,      // of an application: its active window, an element
    standardWindow,    // of a window: Boolean, true for an ordinary window, false for a dialog
    minimized,         // of a window: Boolean
    position,          // of a window: its top-left corner on the screen, a point
    size,              // of a window: a size
    shortcutKey,       // of an item: the key of its shortcut, text
    shortcutModifiers, // of an item: its shortcut's modifier mask (AtSpiKeyBinding), an integer
    checkMark,         // of an item: the mark shown beside it, text
};

// An action an element may offer.
enum class AccessibilityAction : quint8 {
    press,  // chooses an item or opens a menu
    cancel, // closes an open menu
    raise,  // brings a window forward
};

// How a request of the platform ended.
enum class AccessibilityStatus : quint8 {
    success,
    failure,
    invalidElement, // the element is gone
    cannotComplete, // the platform could not tell: the request may still be carried out
};

// An attribute's value: nothing when the read failed or the attribute is missing, else an element, a list of
// elements, a text, a Boolean, an integer, some other kind, a point, a size or a role.
using AccessibilityValue =
    std::variant<std::monostate, AccessibilityElementRef, std::vector<AccessibilityElementRef>, QString, bool, qint64,
                 AccessibilityOtherValue, QPointF, QSizeF, AccessibilityRole>;

// One attribute of one element, for a read of several at once.
struct AccessibilityRead {
    AccessibilityElementRef element;
    AccessibilityAttribute attribute;
};

// The Accessibility interface to other applications' windows and menus.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether other applications' elements can be reached now (on Linux: the accessibility bus runs and is
    // enabled). Any thread.
    virtual bool isEnabled() = 0;
    // Asks the platform to enable that; answers whether it is or will be enabled. Main thread.
    virtual bool requestEnable() = 0;
    // Whether it can be enabled here at all; false where the platform has no way to other applications' elements.
    // Any thread.
    virtual bool isAvailable() { return true; }
    // Posted on the main thread when a platform that learns of the answer later (or of a change) has a new one.
    Notice& enabledChanged() { return m_enabledChanged; }

    // The element tree requests below may block: call them off the main thread. Any thread.

    // The element of the application with this process identifier; none where the platform cannot reach it.
    virtual AccessibilityElementRef applicationElement(pid_t pid) = 0;
    // Bounds every later request of this process (the platform sets it on the system-wide element).
    virtual void setMessagingTimeout(std::chrono::milliseconds timeout) = 0;
    // One attribute of an element.
    virtual AccessibilityValue attribute(const AccessibilityElementRef& element, AccessibilityAttribute name) = 0;
    // Several attributes, answered in order and read afresh: where the platform can, every request goes out before
    // the first answer is awaited, so a handful cost about what one does. By default one after another.
    virtual std::vector<AccessibilityValue> attributes(const std::vector<AccessibilityRead>& reads);
    // The process the element belongs to; none when that cannot be read.
    virtual std::optional<pid_t> processIdentifier(const AccessibilityElementRef& element) = 0;
    // The actions the element offers, of those the program knows; none when they cannot be read.
    virtual std::optional<std::vector<AccessibilityAction>> actions(const AccessibilityElementRef& element) = 0;
    // Performs an action; false when the platform reported any error.
    virtual bool performAction(const AccessibilityElementRef& element, AccessibilityAction action) = 0;

    // Window work (any thread, may block like the requests above). Not available unless a platform says otherwise.

    // Performs an action such as raise or cancel; answers how the platform says it ended.
    virtual AccessibilityStatus performActionStatus(const AccessibilityElementRef& element, AccessibilityAction action);
    // Whether the attribute can be set; none when that cannot be read.
    virtual std::optional<bool> isAttributeSettable(const AccessibilityElementRef& element,
                                                    AccessibilityAttribute name);
    // Sets an attribute such as a window's active state; answers how that ended.
    virtual AccessibilityStatus setAttribute(const AccessibilityElementRef& element, AccessibilityAttribute name,
                                             const AccessibilityValue& value);
    // Whether two handles name the same element.
    virtual bool isSameElement(const AccessibilityElementRef& a, const AccessibilityElementRef& b);
    // Bounds the requests to this one element.
    virtual void setElementMessagingTimeout(const AccessibilityElementRef& element, std::chrono::milliseconds timeout);

    // Paths of this service's elements that callers keep between requests. Any thread.
    AccessibilityPaths& keptPaths() { return m_keptPaths; }

private:
    Notice m_enabledChanged;
    AccessibilityPaths m_keptPaths;
};

inline std::vector<AccessibilityValue> Accessibility::attributes(const std::vector<AccessibilityRead>& reads) {
    std::vector<AccessibilityValue> values;
    values.reserve(reads.size());
    for (const auto& read : reads)
        values.push_back(attribute(read.element, read.attribute));
    return values;
}
inline AccessibilityStatus Accessibility::performActionStatus(const AccessibilityElementRef& element,
                                                              AccessibilityAction action) {
    return performAction(element, action) ? AccessibilityStatus::success : AccessibilityStatus::failure;
}
inline std::optional<bool> Accessibility::isAttributeSettable(const AccessibilityElementRef&, AccessibilityAttribute) {
    return std::nullopt;
}
inline AccessibilityStatus Accessibility::setAttribute(const AccessibilityElementRef&, AccessibilityAttribute,
                                                       const AccessibilityValue&) {
    return AccessibilityStatus::failure;
}
inline bool Accessibility::isSameElement(const AccessibilityElementRef& a, const AccessibilityElementRef& b) {
    return a == b;
}
inline void Accessibility::setElementMessagingTimeout(const AccessibilityElementRef&, std::chrono::milliseconds) {}
