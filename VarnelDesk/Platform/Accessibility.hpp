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

// An attribute's value: nothing when the read failed or the attribute is missing, else an element, a list of
// elements, a text, a Boolean, an integer, a point ("AXPosition"), a size ("AXSize") or some other kind.
using AccessibilityValue = std::variant<std::monostate, AccessibilityElementRef, std::vector<AccessibilityElementRef>,
                                        QString, bool, qint64, AccessibilityOtherValue, QPointF, QSizeF>;

// One attribute of one element, for a read of several at once.
struct AccessibilityRead {
    AccessibilityElementRef element;
    QString attribute;
};

// Result codes of Accessibility requests, as the platform reports them.
namespace AccessibilityResult {
constexpr qint32 success = 0;
constexpr qint32 failure = -25200;
constexpr qint32 invalidElement = -25202;
constexpr qint32 cannotComplete = -25204;
} // namespace AccessibilityResult

// The Accessibility interface to other applications' windows and menus.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether the user has allowed this application to use Accessibility. Any thread.
    virtual bool isProcessTrusted() = 0;
    // Asks the platform to prompt the user for that permission; answers the trust as it is now. Main thread.
    virtual bool requestTrustWithPrompt() = 0;
    // Whether trust can be had here at all; false where the platform has no way to other applications' elements.
    // Any thread.
    virtual bool isAvailable() { return true; }
    // Posted on the main thread when a platform that learns of trust later (or of a change) has a new answer.
    Notice& trustChanged() { return m_trustChanged; }

    // The element tree requests below may block: call them off the main thread. Any thread.

    // The element of the application with this process identifier; none where the platform cannot reach it.
    virtual AccessibilityElementRef applicationElement(pid_t pid) = 0;
    // Bounds every later request of this process (the platform sets it on the system-wide element).
    virtual void setMessagingTimeout(std::chrono::milliseconds timeout) = 0;
    // An attribute such as "AXMenuBar", "AXChildren", "AXRole", "AXTitle", "AXEnabled", "AXWindow" (the window an
    // element is in) or "AXMain" (whether a window is its application's main window).
    virtual AccessibilityValue attribute(const AccessibilityElementRef& element, const QString& name) = 0;
    // Several attributes, answered in order and read afresh: where the platform can, every request goes out before
    // the first answer is awaited, so a handful cost about what one does. By default one after another.
    virtual std::vector<AccessibilityValue> attributes(const std::vector<AccessibilityRead>& reads);
    // The process the element belongs to; none when that cannot be read.
    virtual std::optional<pid_t> processIdentifier(const AccessibilityElementRef& element) = 0;
    // The names of the actions the element offers; none when they cannot be read.
    virtual std::optional<QStringList> actionNames(const AccessibilityElementRef& element) = 0;
    // Performs an action such as "AXPress"; false when the platform reported any error.
    virtual bool performAction(const AccessibilityElementRef& element, const QString& action) = 0;

    // Window work (any thread, may block like the requests above). Not available unless a platform says otherwise.

    // Performs an action such as "AXRaise" or "AXCancel"; answers the platform's result code (0 for success).
    virtual qint32 performActionCode(const AccessibilityElementRef& element, const QString& action);
    // Whether the attribute can be set; none when that cannot be read.
    virtual std::optional<bool> isAttributeSettable(const AccessibilityElementRef& element, const QString& name);
    // Sets an attribute such as "AXMain"; answers the result code.
    virtual qint32 setAttribute(const AccessibilityElementRef& element, const QString& name,
                                const AccessibilityValue& value);
    // Whether two handles name the same element.
    virtual bool isSameElement(const AccessibilityElementRef& a, const AccessibilityElementRef& b);
    // Bounds the requests to this one element.
    virtual void setElementMessagingTimeout(const AccessibilityElementRef& element, std::chrono::milliseconds timeout);

    // Paths of this service's elements that callers keep between requests. Any thread.
    AccessibilityPaths& keptPaths() { return m_keptPaths; }

private:
    Notice m_trustChanged;
    AccessibilityPaths m_keptPaths;
};

inline std::vector<AccessibilityValue> Accessibility::attributes(const std::vector<AccessibilityRead>& reads) {
    std::vector<AccessibilityValue> values;
    values.reserve(reads.size());
    for (const auto& read : reads)
        values.push_back(attribute(read.element, read.attribute));
    return values;
}
inline qint32 Accessibility::performActionCode(const AccessibilityElementRef& element, const QString& action) {
    return performAction(element, action) ? AccessibilityResult::success : AccessibilityResult::failure;
}
inline std::optional<bool> Accessibility::isAttributeSettable(const AccessibilityElementRef&, const QString&) {
    return std::nullopt;
}
inline qint32 Accessibility::setAttribute(const AccessibilityElementRef&, const QString&, const AccessibilityValue&) {
    return AccessibilityResult::failure;
}
inline bool Accessibility::isSameElement(const AccessibilityElementRef& a, const AccessibilityElementRef& b) {
    return a == b;
}
inline void Accessibility::setElementMessagingTimeout(const AccessibilityElementRef&, std::chrono::milliseconds) {}
