#include "Executors/VisualAutomation.hpp"

#include "Executors/AppDiscovery.hpp"
#include "Executors/DetachedWork.hpp"
#include "Platform/KeyboardEvents.hpp"
#include "Platform/Platform.hpp"
#include "Platform/PlatformError.hpp"
#include "Platform/Sleep.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/Text.hpp"

#include <QFileInfo>

namespace {

const QString shortcutMessage =
    QStringLiteral("Quorvel could not send this shortcut. Make sure the app is in front and the key exists on this "
                   "keyboard.");
const QString timeMessage = QStringLiteral(
    "The app’s menus took too long to read. Try again when the app is ready, or use a keyboard shortcut.");

[[noreturn]] void fail(const QString& message) {
    throw InvalidSettings(message);
}

void checkCancelled(const CancellationToken& token) {
    if (token.isCancelled())
        throw AutomationCancelled();
}

bool isFrontmost(const RunningApplicationRef& target) {
    const auto front = platform().workspace().frontmostApplication();
    return front && front->processIdentifier() == target->processIdentifier();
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
    // X11 asks no consent for synthetic keys: what they need is a server that takes them (XTest).
    auto& keyboard = platform().keyboardEvents();
    if (!keyboard.mayPostEvents())
        fail(QStringLiteral("Quorvel cannot send keys here: it needs an X server with the XTest extension."));
    const auto target = co_await VisualAutomation::foreground(action.bundleID, token);
    if (!isFrontmost(target) || !keyboard.mayPostEvents())
        fail(shortcutMessage);
    const auto down = keyboard.createKeyEvent(shortcut.key, true);
    const auto up = keyboard.createKeyEvent(shortcut.key, false);
    if (!down || !up)
        fail(shortcutMessage);
    checkCancelled(token);
    down->setFlags(shortcut.modifiers);
    // The key-up carries what the key-down really holds, so no modifier is left pressed in the target.
    up->setFlags(down->flags());
    keyboard.postToProcess(*down, target->processIdentifier());
    keyboard.postToProcess(*up, target->processIdentifier());
}

QCoro::Task<> pressMenu(const VisualAction& action, const QStringList& path, CancellationToken token) {
    MenuAutomation::requireTrust();
    // Refused before anything comes forward when a running target's menus cannot be reached.
    if (const auto running = VisualAutomation::runningApplication(action.bundleID))
        co_await MenuAutomation::requireMenuBar(running->processIdentifier(), token);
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

RunningApplicationRef VisualAutomation::runningApplication(const QString& bundleID) {
    for (const auto& running : platform().workspace().runningApplications(bundleID)) {
        if (!running->isTerminated())
            return running;
    }
    return nullptr;
}

QCoro::Task<RunningApplicationRef> VisualAutomation::foreground(QString bundleID, CancellationToken token) {
    auto& workspace = platform().workspace();
    RunningApplicationRef target = runningApplication(bundleID);
    if (target) {
        if (!target->isActive())
            workspace.activate(target);
    } else {
        const QString location = installedURL(bundleID);
        target = co_await workspace.openApplication(location, true);
    }
    // Activation is asked for once; from here the loop only watches.
    const Instant until = platform().clock().now() + foregroundWait;
    for (;;) {
        checkCancelled(token);
        if (isFrontmost(target))
            co_return target;
        if (co_await sleepFor(pollInterval, token) == SleepResult::cancelled)
            throw AutomationCancelled();
        if (platform().clock().now() >= until || target->isTerminated())
            fail(QStringLiteral(
                "Quorvel could not bring the selected app forward. Open it first, or exit full screen and try again."));
    }
}

QCoro::Task<> VisualAutomation::open(QUrl url, QString bundleID, CancellationToken token) {
    auto& workspace = platform().workspace();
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
    return SerialQueue::named(QStringLiteral("varnel.desk.menus"));
}

void MenuAutomation::requireTrust() {
    auto& accessibility = platform().accessibility();
    if (accessibility.isProcessTrusted())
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
    const auto value = accessibility.attribute(application, QStringLiteral("AXMenuBar"));
    if (const auto* menuBar = std::get_if<AccessibilityElementRef>(&value); menuBar && *menuBar)
        return *menuBar;
    fail(QStringLiteral("This app did not expose a menu bar. Open one of its windows, or try a keyboard shortcut."));
}

QCoro::Task<> MenuAutomation::requireMenuBar(pid_t pid, CancellationToken token) {
    auto body = [pid] { menuRoot(pid); };
    co_await onWorker(std::move(body), token);
}

std::vector<AccessibilityElementRef> MenuAutomation::entries(const AccessibilityElementRef& element, Budget& budget) {
    auto& accessibility = platform().accessibility();
    budget.visit();
    std::vector<AccessibilityElementRef> result;
    for (const auto& child : elementList(accessibility.attribute(element, QStringLiteral("AXChildren")))) {
        budget.visit();
        const auto role = accessibility.attribute(child, QStringLiteral("AXRole"));
        if (const auto* text = std::get_if<QString>(&role); text && *text == u"AXMenu") {
            // A menu wrapper is never a step of a path: its items stand in for it.
            const auto items = elementList(accessibility.attribute(child, QStringLiteral("AXChildren")));
            result.insert(result.end(), items.begin(), items.end());
        } else {
            result.push_back(child);
        }
    }
    return result;
}

void MenuAutomation::pressNow(const QStringList& path, pid_t pid) {
    auto& accessibility = platform().accessibility();
    Budget budget = Budget::starting();
    AccessibilityElementRef current = menuRoot(pid);
    for (const QString& title : path) {
        budget.visit();
        const QString wanted = Text::canonical(title);
        AccessibilityElementRef match;
        int matches = 0;
        for (const auto& child : entries(current, budget)) {
            const auto value = accessibility.attribute(child, QStringLiteral("AXTitle"));
            if (const auto* text = std::get_if<QString>(&value); text && Text::canonical(*text) == wanted) {
                match = child;
                ++matches;
            }
        }
        if (matches != 1)
            fail(QStringLiteral("That menu item is missing or ambiguous. Find the menu again in Action Builder."));
        current = match;
    }
    if (accessibility.processIdentifier(current) != pid)
        fail(QStringLiteral("The selected menu no longer belongs to the intended application."));
    const auto enabled = accessibility.attribute(current, QStringLiteral("AXEnabled"));
    if (const auto* flag = std::get_if<bool>(&enabled); flag && !*flag)
        fail(QStringLiteral(
            "That menu item is unavailable in the app’s current state. Try opening the relevant document or window."));
    if (!accessibility.performAction(current, QStringLiteral("AXPress")))
        fail(QStringLiteral(
            "The app did not accept this menu action. Check that the item is available, or try a keyboard shortcut."));
}

QCoro::Task<> MenuAutomation::press(QStringList path, pid_t pid, CancellationToken token) {
    auto body = [path, pid] { pressNow(path, pid); };
    co_await onWorker(std::move(body), token);
}
