#pragma once

#include "Platform/Accessibility.hpp"

#include <QHash>
#include <QList>
#include <QSet>

#include <atomic>
#include <functional>
#include <mutex>

class FakeElement;
using FakeElementRef = std::shared_ptr<FakeElement>;

// Keyboard equivalent of a fake menu item, as the platform reports it (character and modifier mask).
struct FakeShortcut {
    QString character;
    qint64 modifiers = 0;
};

// One element of a fake application's tree. Its attributes are what the test sets; its children attribute lists
// its children unless the test overrides it. Build the tree before the code under test runs; it is read from the
// menu queue's thread.
class FakeElement final : public AccessibilityElement, public std::enable_shared_from_this<FakeElement> {
public:
    FakeElement(pid_t pid, AccessibilityRole role, std::optional<QString> title);

    pid_t pid() const { return m_pid; }
    std::optional<QString> title() const;

    // A menu-bar title with its menu; answers the menu, to which items are added.
    FakeElementRef addMenu(const QString& title);
    // A pressable item (a menu item, enabled, pressed or cancelled).
    FakeElementRef addItem(const QString& title, std::optional<FakeShortcut> shortcut = std::nullopt);
    // An item with a submenu; answers the submenu.
    FakeElementRef addSubmenu(const QString& title);
    // An untitled item without actions.
    FakeElementRef addSeparator();
    FakeElementRef addChild(FakeElementRef child);

    // Sets an attribute; nothing (std::monostate) makes it unreadable.
    FakeElement& set(AccessibilityAttribute name, AccessibilityValue value);
    FakeElement& setEnabled(bool enabled) { return set(AccessibilityAttribute::enabled, enabled); }
    // None: the actions cannot be read.
    FakeElement& setActions(std::optional<std::vector<AccessibilityAction>> actions);
    FakeElement& setPressAccepted(bool accepted);
    // None: the owner cannot be read.
    FakeElement& setOwner(std::optional<pid_t> pid);

    const std::vector<FakeElementRef>& children() const { return m_children; }

    // What performActionStatus() answers for this action (success unless set), and what it then does (on the
    // calling thread: to move a window to the front of the fake window server, say). The effect runs for success
    // and for cannot complete, which the platform answers for requests it carries out late.
    FakeElement& setActionResult(AccessibilityAction action, AccessibilityStatus status);
    FakeElement& setActionEffect(AccessibilityAction action, std::function<void()> effect);
    // Whether setAttribute() may change the attribute; none: the query fails.
    FakeElement& setSettable(AccessibilityAttribute name, std::optional<bool> settable);

private:
    friend class FakeAccessibility;
    AccessibilityValue attribute(AccessibilityAttribute name) const;

    pid_t m_pid;
    std::optional<pid_t> m_owner;
    QHash<AccessibilityAttribute, AccessibilityValue> m_attributes;
    std::vector<FakeElementRef> m_children;
    std::optional<std::vector<AccessibilityAction>> m_actions;
    bool m_pressAccepted = true;
    QHash<AccessibilityAction, AccessibilityStatus> m_actionResults;
    QHash<AccessibilityAction, std::function<void()>> m_actionEffects;
    QHash<AccessibilityAttribute, std::optional<bool>> m_settable;
};

// Accessibility over fake element trees: enabled when the test says so (not unless set), one application
// element per process with an optional menu bar, and a record of every pressed element. Any thread.
class FakeAccessibility final : public Accessibility {
public:
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // Whether it can be enabled at all (on Linux: the accessibility bus runs); it can unless set.
    void setAvailable(bool available) { m_available = available; }
    // The process's application cannot be reached, nor any element of it (on Linux: it is not on the accessibility
    // bus).
    void setUnreachable(pid_t pid);
    int promptCount() const { return m_prompts; }

    // The menu bar of the process's application element, created on first use.
    FakeElementRef menuBar(pid_t pid);
    // The application element of the process; its menu bar attribute can be changed or made unreadable.
    FakeElementRef application(pid_t pid);

    // Called before every element request (once for a batch of attributes), on the thread making it (to pass time on
    // the fake clock, say).
    void setRequestHook(std::function<void()> hook);
    int requestCount() const { return m_requests; }
    // The titles of the pressed elements, in order.
    QStringList pressedTitles() const;
    std::optional<std::chrono::milliseconds> messagingTimeout() const;

    bool isEnabled() override { return m_enabled; }
    bool isAvailable() override { return m_available; }
    bool requestEnable() override {
        ++m_prompts;
        return m_enabled;
    }
    AccessibilityElementRef applicationElement(pid_t pid) override;
    void setMessagingTimeout(std::chrono::milliseconds timeout) override;
    AccessibilityValue attribute(const AccessibilityElementRef& element, AccessibilityAttribute name) override;
    // All of them as one request, as a platform that sends them together waits about once.
    std::vector<AccessibilityValue> attributes(const std::vector<AccessibilityRead>& reads) override;
    std::optional<pid_t> processIdentifier(const AccessibilityElementRef& element) override;
    std::optional<std::vector<AccessibilityAction>> actions(const AccessibilityElementRef& element) override;
    bool performAction(const AccessibilityElementRef& element, AccessibilityAction action) override;
    AccessibilityStatus performActionStatus(const AccessibilityElementRef& element,
                                            AccessibilityAction action) override;
    std::optional<bool> isAttributeSettable(const AccessibilityElementRef& element,
                                            AccessibilityAttribute name) override;
    AccessibilityStatus setAttribute(const AccessibilityElementRef& element, AccessibilityAttribute name,
                                     const AccessibilityValue& value) override;
    void setElementMessagingTimeout(const AccessibilityElementRef& element, std::chrono::milliseconds timeout) override;

    // performActionStatus() and setAttribute() calls as "<action or attribute>:<element title>", in order, with the
    // names of nameOf().
    QStringList performedActions() const;
    // "press", "cancel", "raise"; an attribute's name as the enum spells it ("active").
    static QString nameOf(AccessibilityAction action);
    static QString nameOf(AccessibilityAttribute attribute);
    // Requests made on the main thread (they may block, so none should be).
    int mainThreadRequests() const { return m_mainThreadRequests; }

private:
    const FakeElement* request(const AccessibilityElementRef& element);

    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_available{true};
    std::atomic<int> m_prompts{0};
    std::atomic<int> m_requests{0};
    std::atomic<int> m_mainThreadRequests{0};
    QStringList m_performed;
    mutable std::mutex m_mutex;
    QHash<pid_t, FakeElementRef> m_applications;
    QSet<pid_t> m_unreachable;
    std::function<void()> m_hook;
    QStringList m_pressed;
    std::optional<std::chrono::milliseconds> m_timeout;
};
