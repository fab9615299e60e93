#pragma once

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

// An attribute's value: nothing when the read failed or the attribute is missing, else an element, a list of
// elements, a text, a Boolean, an integer or some other kind.
using AccessibilityValue = std::variant<std::monostate, AccessibilityElementRef, std::vector<AccessibilityElementRef>,
                                        QString, bool, qint64, AccessibilityOtherValue>;

// The Accessibility interface to other applications' windows and menus.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether the user has allowed this application to use Accessibility. Any thread.
    virtual bool isProcessTrusted() = 0;
    // Asks the platform to prompt the user for that permission; answers the trust as it is now. Main thread.
    virtual bool requestTrustWithPrompt() = 0;

    // The element tree requests below may block: call them off the main thread. Any thread.

    // The element of the application with this process identifier.
    virtual AccessibilityElementRef applicationElement(pid_t pid) = 0;
    // Bounds every later request of this process (the platform sets it on the system-wide element).
    virtual void setMessagingTimeout(std::chrono::milliseconds timeout) = 0;
    // An attribute such as "AXMenuBar", "AXChildren", "AXRole", "AXTitle" or "AXEnabled".
    virtual AccessibilityValue attribute(const AccessibilityElementRef& element, const QString& name) = 0;
    // The process the element belongs to; none when that cannot be read.
    virtual std::optional<pid_t> processIdentifier(const AccessibilityElementRef& element) = 0;
    // The names of the actions the element offers; none when they cannot be read.
    virtual std::optional<QStringList> actionNames(const AccessibilityElementRef& element) = 0;
    // Performs an action such as "AXPress"; false when the platform reported any error.
    virtual bool performAction(const AccessibilityElementRef& element, const QString& action) = 0;
};
