#include "Executors/VisualAutomation.hpp"

#include "Executors/AppDiscovery.hpp"
#include "Executors/MenuReader.hpp"
#include "Platform/Keys/ShortcutText.hpp"
#include "Platform/Platform.hpp"
#include "Platform/PlatformError.hpp"
#include "Platform/Sleep.hpp"
#include "Platform/SyntheticKeyboard.hpp"
#include "Runtime/DetachedWork.hpp"
#include "Runtime/QueueNames.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/Text.hpp"

#include <QFileInfo>

namespace {

const QString shortcutMessage =
    QStringLiteral("Quorvel could not send this shortcut. Make sure the app is in front and the key exists on this "
                   "keyboard.");
// GTK 4 shows its menus on the accessibility bus only while they are open.
const QString titlesOnlyMessage =
    QStringLiteral("GTK 4 menu bars cannot be read over accessibility: this app’s shows only its top titles there, so "
                   "its items cannot be pressed. Use a keyboard shortcut instead.");
const QString timeMessage = QStringLiteral(
    "The app’s menus took too long to read. Try again when the app is ready, or use a keyboard shortcut.");

[[noreturn]] void fail(const QString& message) {
    throw InvalidSettings(message);
}

void checkCancelled(const CancellationToken& token) {
    if (token.isCancelled())
        throw AutomationCancelled();
}

bool isSame(const RunningApplicationRef& front, const RunningApplicationRef& target) {
    return front && target && front->processIdentifier() == target->processIdentifier();
}

std::vector<AccessibilityElementRef> elementList(const AccessibilityValue& value) {
    auto list = std::get_if<std::vector<AccessibilityElementRef>>(&value);
    if (!list)
        return {};
    std::vector<AccessibilityElementRef> kept = *list;
    if (qsizetype(kept.size()) > MenuAutomation::childLimit)
        kept.resize(MenuAutomation::childLimit);
    return kept;
}

QCoro::Task<> sendShortcut(const VisualAction& action, const RecordedShortcut& shortcut, CancellationToken token) {
    // Refused at once, in the desktop's terms, where this session offers no way to send keys.
    auto& keyboard = platform().syntheticKeyboard();
    if (const auto unavailable = keyboard.unavailableReason())
        fail(*unavailable);
    // foreground() answers once it has seen the target in front, and nothing runs between that reading and the post:
    // the reading is the cue's check that the target is in front.
    const auto target = co_await VisualAutomation::foreground(action.bundleID, token);
    if (keyboard.unavailableReason())
        fail(shortcutMessage);
    const auto down = keyboard.createKeyEvent(shortcut.key, true);
    const auto up = keyboard.createKeyEvent(shortcut.key, false);
    if (!down || !up)
        fail(shortcutMessage);
    checkCancelled(token);
    down->setFlags(ShortcutText::flagsToSend(shortcut, keyboard.layout()));
    // The key-up carries what the key-down really holds, so no modifier is left pressed in the target.
    up->setFlags(down->flags());
    keyboard.sendToProcessInFront(*down, target->processIdentifier());
    keyboard.sendToProcess(*up, target->processIdentifier());
}

QCoro::Task<> pressMenu(const VisualAction& action, const QStringList& path, CancellationToken token) {
    MenuAutomation::requireTrust();
    const auto now = co_await VisualAutomation::readDesktop(action.bundleID);
    if (const auto running = VisualAutomation::firstRunning(now.running)) {
        if (isSame(now.frontmost, running)) {
            // Already in front, so nothing is brought forward: finding the item and pressing it are one job.
            checkCancelled(token);
            co_await MenuAutomation::press(path, running->processIdentifier(), token);
            co_return;
        }
        // Refused before anything comes forward when it cannot come forward or its menus cannot be reached.
        if (const auto reason = platform().applications().whyCannotActivate(running))
            fail(*reason);
        co_await MenuAutomation::requireMenuBar(running->processIdentifier(), token);
    }
    const auto target = co_await VisualAutomation::foreground(action.bundleID, token);
    checkCancelled(token);
    co_await MenuAutomation::press(path, target->processIdentifier(), token);
}

QCoro::Task<> openFile(const VisualAction& action, const QUrl& url, CancellationToken token) {
    const QString path = url.toLocalFile();
    // The file may sit on a slow or sleeping volume: never ask on the main thread.
    // Named first: g++ 12 destroys a capturing lambda twice when it is a temporary inside co_await.
    auto check = [path] { return QFileInfo::exists(path); };
    const bool exists = co_await inBackground(std::move(check));
    if (!exists)
        fail(QStringLiteral("The file moved or is unavailable. Choose it again in Action Builder."));
    co_await VisualAutomation::open(url, action.bundleID, token);
}

} // namespace

QCoro::Task<> VisualAutomation::run(VisualAction action, CancellationToken token) {
    action.validate();
    const auto& operation = action.operation;
    if (const auto* keyboard = std::get_if<VisualAction::Keyboard>(&operation))
        co_await sendShortcut(action, keyboard->shortcut, token);
    else if (const auto* menu = std::get_if<VisualAction::Menu>(&operation))
        co_await pressMenu(action, menu->titles, token);
    else if (const auto* file = std::get_if<VisualAction::File>(&operation))
        co_await openFile(action, file->url, token);
    else if (const auto* web = std::get_if<VisualAction::Web>(&operation))
        co_await open(web->url, action.bundleID, token);
    else
        co_await foreground(action.bundleID, token);
}

QCoro::Task<std::optional<QString>> VisualAutomation::perform(VisualAction action, CancellationToken token) {
    try {
        co_await run(std::move(action), std::move(token));
    } catch (const InvalidSettings& error) {
        co_return error.message();
    } catch (const PlatformError& error) {
        co_return error.message();
    } catch (const AutomationCancelled& error) {
        co_return error.message();
    }
    co_return std::nullopt;
}

QCoro::Task<ApplicationsSnapshot> VisualAutomation::readDesktop(QString bundleID) {
    auto& workspace = platform().applications();
    auto read = [&workspace, bundleID] { return workspace.snapshot(bundleID); };
    return inBackgroundIf(workspace.lookupsWaitOnOthers(), read);
}

QCoro::Task<RunningApplicationRef> VisualAutomation::readFront() {
    auto& workspace = platform().applications();
    auto read = [&workspace] { return workspace.activeApplication(); };
    return inBackgroundIf(workspace.lookupsWaitOnOthers(), read);
}

RunningApplicationRef VisualAutomation::firstRunning(const std::vector<RunningApplicationRef>& applications) {
    for (const auto& running : applications) {
        if (!running->isTerminated())
            return running;
    }
    return nullptr;
}

RunningApplicationRef VisualAutomation::runningApplication(const QString& bundleID) {
    return firstRunning(platform().applications().runningApplications(bundleID));
}

QCoro::Task<RunningApplicationRef> VisualAutomation::foreground(QString bundleID, CancellationToken token) {
    auto& workspace = platform().applications();
    // One reading of the desktop tells which instance is the target and whether it is in front already.
    const auto now = co_await VisualAutomation::readDesktop(bundleID);
    RunningApplicationRef target = firstRunning(now.running);
    RunningApplicationRef front = now.frontmost;
    if (target) {
        if (!isSame(front, target)) {
            if (const auto reason = workspace.whyCannotActivate(target))
                fail(*reason);
            workspace.activate(target);
            front = co_await VisualAutomation::readFront();
        }
    } else {
        const QString location = installedURL(bundleID);
        target = co_await workspace.openApplication(location, true);
        front = co_await VisualAutomation::readFront();
    }
    // Activation is asked for once; from here the loop only watches, reading the front afresh after each wait.
    const Instant until = platform().clock().now() + foregroundWait;
    for (;;) {
        checkCancelled(token);
        if (isSame(front, target))
            co_return target;
        if (co_await sleepFor(pollInterval, token) == SleepResult::cancelled)
            throw AutomationCancelled();
        if (platform().clock().now() >= until || target->isTerminated()) {
            // A started application that opened behind another stays there where the desktop lets no program
            // bring it forward: say so rather than suggest opening it first.
            const auto reason = target->isTerminated() ? std::nullopt : workspace.whyCannotActivate(target);
            fail(reason.value_or(QStringLiteral("Quorvel could not bring the selected app forward. Open it first, or "
                                                "exit full screen and try again.")));
        }
        front = co_await VisualAutomation::readFront();
    }
}

QCoro::Task<> VisualAutomation::open(QUrl url, QString bundleID, CancellationToken token) {
    auto& workspace = platform().applications();
    if (!bundleID.isEmpty()) {
        const QString location = installedURL(bundleID);
        try {
            co_await workspace.openUrlWith(url, location, true);
        } catch (const PlatformError& error) {
            fail(QStringLiteral("The selected app could not open this item. Check the address, file, or app choice. ") +
                 error.message());
        }
        co_return;
    }
    checkCancelled(token);
    // The opener's own words where the platform has them.
    if (const auto failure = co_await workspace.openUrlAndWait(url))
        fail(failure->isEmpty() ? QStringLiteral("The desktop could not open this item.") : *failure);
}

QString VisualAutomation::installedURL(const QString& bundleID) {
    // The location counts only when what is installed there reports the same identifier.
    if (const auto app = AppDiscovery::resolve(bundleID))
        return app->url.toLocalFile();
    fail(QStringLiteral("This app is unavailable. Choose an installed copy in Action Builder."));
}

MenuAutomation::Budget MenuAutomation::Budget::starting() {
    return {platform().clock().now() + MenuAutomation::deadline, 0};
}

void MenuAutomation::Budget::visit() {
    ++visits;
    check();
}

void MenuAutomation::Budget::check() const {
    if (visits > visitLimit || platform().clock().now() >= deadline)
        fail(timeMessage);
}

SerialQueue& MenuAutomation::queue() {
    return SerialQueue::named(QueueNames::menus);
}

void MenuAutomation::requireTrust() {
    auto& accessibility = platform().accessibility();
    if (accessibility.isEnabled())
        return;
    throw MenusUnreachable(
        accessibility.isAvailable()
            ? QStringLiteral("The accessibility bus is off. Turn it on in Quorvel’s Settings, restart the app, then "
                             "try again.")
            : QStringLiteral("Menus cannot be read here: the accessibility bus (at-spi2-core) is not running."));
}

AccessibilityElementRef MenuAutomation::menuRoot(pid_t pid) {
    auto& accessibility = platform().accessibility();
    const auto application = accessibility.applicationElement(pid);
    if (!application) {
        requireTrust(); // the bus may have gone since the caller asked
        throw MenusUnreachable(
            QStringLiteral("This app is not on the accessibility bus. Restart it if it was open before the bus was "
                           "turned on; apps without toolkit accessibility never join it. Try a keyboard shortcut."));
    }
    // Bounds every later request of the process, not only the menu work.
    accessibility.setMessagingTimeout(messagingTimeout);
    const auto value = accessibility.attribute(application, AccessibilityAttribute::menuBar);
    if (const auto* menuBar = std::get_if<AccessibilityElementRef>(&value); menuBar && *menuBar)
        return *menuBar;
    fail(QStringLiteral("This app did not expose a menu bar. Open one of its windows, or try a keyboard shortcut."));
}

namespace {

using Children = std::shared_ptr<const std::vector<AccessibilityElementRef>>;

// One child listed in a menu: the element, the element whose children held it (the one listed, or the menu wrapper
// between them) with those children, its role where it was read, and the wrapper it came from with the listed
// element's children.
struct Entry {
    AccessibilityElementRef element;
    AccessibilityElementRef container;
    Children siblings;
    std::optional<AccessibilityRole> role;
    AccessibilityElementRef wrapper;
    Children wrapperSiblings;
};

std::vector<Entry> listEntries(Accessibility& accessibility, const AccessibilityElementRef& element,
                               MenuAutomation::Budget& budget) {
    budget.visit();
    std::vector<Entry> result;
    const auto children = std::make_shared<const std::vector<AccessibilityElementRef>>(
        elementList(accessibility.attribute(element, AccessibilityAttribute::children)));
    for (const auto& child : *children) {
        budget.visit();
        const auto role = accessibility.attribute(child, AccessibilityAttribute::role);
        const auto* kind = std::get_if<AccessibilityRole>(&role);
        if (kind && *kind == AccessibilityRole::menu) {
            // A menu wrapper is never a step of a path: its items stand in for it.
            const auto items = std::make_shared<const std::vector<AccessibilityElementRef>>(
                elementList(accessibility.attribute(child, AccessibilityAttribute::children)));
            for (const auto& item : *items)
                result.push_back({item, child, items, std::nullopt, child, children});
        } else {
            result.push_back({child, element, children, kind ? std::optional(*kind) : std::nullopt, nullptr, nullptr});
        }
    }
    return result;
}

using KeptPath = AccessibilityPaths::Path;

QString menuBarKey(pid_t pid) {
    return QString::number(pid);
}

QString menuPathKey(pid_t pid, const QStringList& canonicalTitles) {
    return QString::number(pid) + QChar(0) + canonicalTitles.join(QChar(0));
}

// What a kept path looks like now, read in one go.
struct Confirmation {
    bool rootHolds = false; // the menu bar answers still, in the window that is in front
    bool pathHolds = false; // and every step is still where it was, with its title, the item with its role
    AccessibilityValue enabled;
    std::optional<AccessibilityRole> role; // of the item, as read now
};

// Reads the kept path's menu bar and each step as they are now, as few requests as tell it: the bar's window must be
// the application's main one (as the bar a new search would find), every step still among the same children of its
// container with its title, and the item at the end of the same role.
Confirmation confirm(Accessibility& accessibility, const KeptPath& path, MenuAutomation::Budget& budget) {
    std::vector<AccessibilityRead> reads;
    if (path.steps.empty())
        reads.push_back({path.root, AccessibilityAttribute::role});
    for (const auto& step : path.steps) {
        budget.visit();
        reads.push_back({step.container, AccessibilityAttribute::children});
        if (step.title)
            reads.push_back({step.element, AccessibilityAttribute::title});
    }
    if (!path.steps.empty()) {
        reads.push_back({path.steps.back().element, AccessibilityAttribute::role});
        reads.push_back({path.steps.back().element, AccessibilityAttribute::enabled});
    }
    if (path.window)
        reads.push_back({path.window, AccessibilityAttribute::active});
    const auto values = accessibility.attributes(reads);
    budget.check();

    Confirmation result;
    auto value = values.begin();
    const auto text = [](const AccessibilityValue& v) {
        const auto* found = std::get_if<QString>(&v);
        return found ? std::optional(*found) : std::nullopt;
    };
    const auto roleIn = [](const AccessibilityValue& v) {
        const auto* found = std::get_if<AccessibilityRole>(&v);
        return found ? std::optional(*found) : std::nullopt;
    };
    if (path.steps.empty())
        result.rootHolds = roleIn(*value++) == AccessibilityRole::menuBar;
    // The same children as then: nothing moved away, and nothing came in beside a step that could share its title.
    bool holds = true;
    for (const auto& step : path.steps) {
        const auto* children = std::get_if<std::vector<AccessibilityElementRef>>(&*value++);
        if (step.container == path.root)
            result.rootHolds = children != nullptr;
        auto kept = children ? *children : std::vector<AccessibilityElementRef>{};
        if (qsizetype(kept.size()) > MenuAutomation::childLimit)
            kept.resize(MenuAutomation::childLimit);
        holds = holds && children && step.siblings &&
                std::equal(kept.begin(), kept.end(), step.siblings->begin(), step.siblings->end(),
                           [&](const AccessibilityElementRef& now, const AccessibilityElementRef& then) {
                               return accessibility.isSameElement(now, then);
                           });
        if (step.title) {
            const auto title = text(*value++);
            holds = holds && title && Text::canonical(*title) == *step.title;
        }
    }
    if (!path.steps.empty()) {
        result.role = roleIn(*value++);
        holds = holds && result.role && (!path.steps.back().role || result.role == path.steps.back().role);
        result.enabled = *value++;
    }
    if (path.window) {
        const auto* flag = std::get_if<bool>(&*value++);
        result.rootHolds = result.rootHolds && flag && *flag;
    }
    result.pathHolds = result.rootHolds && holds && !path.steps.empty();
    return result;
}

KeptPath menuBarPath(Accessibility& accessibility, const AccessibilityElementRef& menuBar) {
    const auto window = accessibility.attribute(menuBar, AccessibilityAttribute::window);
    const auto* windowElement = std::get_if<AccessibilityElementRef>(&window);
    return KeptPath{menuBar, windowElement ? *windowElement : nullptr, {}};
}

// The process's menu bar: the one kept from before while it is still the bar of the window in front, else found
// afresh and kept.
KeptPath menuBarOf(Accessibility& accessibility, pid_t pid, MenuAutomation::Budget& budget) {
    auto& kept = accessibility.keptPaths();
    if (const auto found = kept.find(menuBarKey(pid)); found && confirm(accessibility, *found, budget).rootHolds)
        return *found;
    const auto bar = menuBarPath(accessibility, MenuAutomation::menuRoot(pid));
    kept.keep(menuBarKey(pid), bar);
    return bar;
}

// The Part's last three checks, then the press.
void pressItem(Accessibility& accessibility, const AccessibilityElementRef& item, pid_t pid,
               const AccessibilityValue& enabled) {
    if (accessibility.processIdentifier(item) != pid)
        fail(QStringLiteral("The selected menu no longer belongs to the intended application."));
    if (const auto* flag = std::get_if<bool>(&enabled); flag && !*flag)
        fail(QStringLiteral(
            "That menu item is unavailable in the app’s current state. Try opening the relevant document or window."));
    if (!accessibility.performAction(item, AccessibilityAction::press))
        fail(QStringLiteral(
            "The app did not accept this menu action. Check that the item is available, or try a keyboard shortcut."));
}

} // namespace

std::vector<AccessibilityElementRef> MenuAutomation::entries(const AccessibilityElementRef& element, Budget& budget) {
    std::vector<AccessibilityElementRef> result;
    for (auto& entry : listEntries(platform().accessibility(), element, budget))
        result.push_back(std::move(entry.element));
    return result;
}

QCoro::Task<> MenuAutomation::requireMenuBar(pid_t pid, CancellationToken token) {
    // Asked afresh, as the application's menus may have gone since; what it finds is kept for the press that follows.
    auto body = [pid] {
        auto& accessibility = platform().accessibility();
        const auto root = menuRoot(pid);
        Budget budget = Budget::starting();
        if (showsOnlyTitles(root, budget))
            throw MenusUnreachable(titlesOnlyMessage);
        accessibility.keptPaths().keep(menuBarKey(pid), menuBarPath(accessibility, root));
    };
    co_await onWorker(std::move(body), token);
}

void MenuAutomation::pressNow(const QStringList& path, pid_t pid) {
    auto& accessibility = platform().accessibility();
    auto& kept = accessibility.keptPaths();
    Budget budget = Budget::starting();
    QStringList wanted;
    for (const QString& title : path)
        wanted.append(Text::canonical(title));
    const QString key = menuPathKey(pid, wanted);

    // The path an earlier press found, while every step of it still stands where it was.
    std::optional<KeptPath> bar;
    if (auto found = kept.find(key)) {
        const auto confirmation = confirm(accessibility, *found, budget);
        if (confirmation.pathHolds) {
            found->steps.back().role = confirmation.role;
            kept.keep(key, *found);
            pressItem(accessibility, found->steps.back().element, pid, confirmation.enabled);
            return;
        }
        kept.forget(key);
        if (confirmation.rootHolds)
            bar = KeptPath{found->root, found->window, {}};
    }
    if (!bar)
        bar = menuBarOf(accessibility, pid, budget);

    KeptPath found{bar->root, bar->window, {}};
    AccessibilityElementRef current = bar->root;
    for (const QString& title : wanted) {
        budget.visit();
        std::optional<Entry> match;
        int matches = 0;
        for (auto& entry : listEntries(accessibility, current, budget)) {
            const auto value = accessibility.attribute(entry.element, AccessibilityAttribute::title);
            if (const auto* text = std::get_if<QString>(&value); text && Text::canonical(*text) == title) {
                match = std::move(entry);
                ++matches;
            }
        }
        if (matches != 1) {
            if (MenuAutomation::showsOnlyTitles(bar->root, budget))
                throw MenusUnreachable(titlesOnlyMessage);
            fail(QStringLiteral("That menu item is missing or ambiguous. Find the menu again in Action Builder."));
        }
        if (match->wrapper)
            found.steps.push_back(
                {match->wrapper, current, match->wrapperSiblings, AccessibilityRole::menu, std::nullopt});
        found.steps.push_back({match->element, match->container, match->siblings, match->role, title});
        current = match->element;
    }
    kept.keep(key, found);
    pressItem(accessibility, current, pid, accessibility.attribute(current, AccessibilityAttribute::enabled));
}

QCoro::Task<> MenuAutomation::press(QStringList path, pid_t pid, CancellationToken token) {
    auto body = [path, pid] { pressNow(path, pid); };
    co_await onWorker(std::move(body), token);
}
