#pragma once

#include "Platform/Accessibility.hpp"
#include "Platform/DBus/SessionBus.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QRectF>

#include <functional>
#include <memory>
#include <mutex>

class AtSpiBus;

// Other applications' menus and windows over the accessibility bus (AT-SPI2), which Qt and GTK applications join. The
// bus is reached through AtSpiBus; an application's tree by the process id of its connection. Roles are told as
// AtSpiRoles translates them. Pressing is the item's own action ("click", "Press"); a disabled GTK 3 item has none,
// so it still reads as pressable and disabled.
//
// Enabled is "the bus runs and is enabled". On the main thread the answer is the one last read, and reading it
// starts a fresh check on the queue "varnel.desk.menus", which posts enabledChanged() when the answer differs; the
// element requests block and belong off the main thread. An element keeps what it read: each menu operation
// makes its own elements, so nothing read outlives one reading or one press, except what attributes() reads
// afresh of elements a press kept. A menu bar knows the window it was found in; a window is active while it is
// the active one of the desktop.
//
// An application's windows (and its active window) are its children other than popped-up menus, each read with
// its role and states; a dialog is not a standard window; minimized is its iconified state. Its frame (position
// and size, read afresh) is the extents in screen coordinates, which are global on X11 only: in a Wayland session
// it is unknown. AT-SPI has no way to raise a window; a raise hands the window's process, frame and title to the
// desktop's raiser.
class AtSpiAccessibility final : public Accessibility {
public:
    // Over this process's session bus, or a test's own.
    explicit AtSpiAccessibility(const QDBusConnection& sessionBus = SessionBus::connection());
    ~AtSpiAccessibility() override;

    bool isEnabled() override;
    // Turns the bus on for the session (applications that were already running keep their state until restarted);
    // answers whether it will be on.
    bool requestEnable() override;
    bool isAvailable() override;

    AccessibilityElementRef applicationElement(pid_t pid) override;
    void setMessagingTimeout(std::chrono::milliseconds timeout) override;
    AccessibilityValue attribute(const AccessibilityElementRef& element, AccessibilityAttribute name) override;
    // Roles, titles, children and states in one go; what an element keeps of itself is replaced by what is read.
    std::vector<AccessibilityValue> attributes(const std::vector<AccessibilityRead>& reads) override;
    std::optional<pid_t> processIdentifier(const AccessibilityElementRef& element) override;
    std::optional<std::vector<AccessibilityAction>> actions(const AccessibilityElementRef& element) override;
    bool performAction(const AccessibilityElementRef& element, AccessibilityAction action) override;
    bool isSameElement(const AccessibilityElementRef& a, const AccessibilityElementRef& b) override;
    // A raise through the raiser (invalid element when the window is gone); other actions as performAction().
    AccessibilityStatus performActionStatus(const AccessibilityElementRef& element,
                                            AccessibilityAction action) override;

    // Brings a window of that process, frame and title forward; false when it could not. Set once, before use.
    using WindowRaiser = std::function<bool(pid_t pid, const QRectF& frame, const QString& title)>;
    void setWindowRaiser(WindowRaiser raiser);

    // One top-level window of an application on the bus: its process, the name the application gives itself there
    // (a GTK program's name, a Qt application's name), its title, and whether it is the active window.
    struct TopLevel {
        pid_t pid = 0;
        QString applicationName;
        QString title;
        bool active = false;
        bool operator==(const TopLevel&) const = default;
    };
    // Every other application's top-level windows, read in at most four rounds of requests whatever their number; on
    // a desktop that tells no client about other clients' windows, the accessibility bus still does. This process's
    // own are left out: its main thread serves them, so a reading there would wait for itself. None when the bus
    // cannot be reached. Blocks: off the main thread.
    //
    // Where the applications and their windows are those of the reading before, one round does: the bus's list of
    // applications, each application's windows and each window's role, title and states are asked all at once, and
    // the answer is used only when both lists are as they were; otherwise the reading is made again in full. So every
    // answer is read afresh from its application; only what to ask is kept.
    std::optional<std::vector<TopLevel>> topLevels();

    // Requests sent over the accessibility bus so far; what a reading costs.
    qint64 requestCount() const;

private:
    struct Layout;
    std::optional<std::vector<TopLevel>> readTopLevels(const QDBusMessage& registry);
    std::optional<std::vector<TopLevel>> readTopLevelsAgain(const Layout& layout);

    std::shared_ptr<AtSpiBus> m_bus;
    WindowRaiser m_raiser;
    std::mutex m_layoutMutex;               // guards m_layout
    std::shared_ptr<const Layout> m_layout; // what the last full reading asked
};
