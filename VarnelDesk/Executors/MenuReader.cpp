/*
 * Walks another application's menu bar through the accessibility interface and turns its pressable
 * leaf items into choices that can be listed and compared. discoverMenus() decides whether the
 * application has to come forward, choices() moves the blocking work onto a worker, and readNow()
 * runs the walk there and filters what it found. One budget covers the whole reading and travels
 * by reference through its steps, so a slow application ends the walk with an exception. Items
 * collected before that moment are kept, and the result is then marked incomplete.
 */
#include "Executors/MenuReader.hpp"

#include "Platform/Keys/KeyCodeTable.hpp"
#include "Platform/Keys/ShortcutText.hpp"
#include "Platform/Platform.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/Text.hpp"

#include <QHash>

#include <algorithm>
#include <exception>

namespace {

// An element whose enabled attribute is missing or not a bool counts as enabled, so such an item
// is still offered as usable.
bool isEnabled(Accessibility& accessibility, const AccessibilityElementRef& element) {
    const auto value = accessibility.attribute(element, AccessibilityAttribute::enabled);
    const auto* flag = std::get_if<bool>(&value);
    return !flag || *flag;
}

// Each attribute is taken only when it has the expected type; otherwise it stays empty and
// keyboardEquivalent() returns none for the pair.
std::optional<QString> equivalentOf(Accessibility& accessibility, const AccessibilityElementRef& element) {
    const auto character = accessibility.attribute(element, AccessibilityAttribute::shortcutKey);
    const auto modifiers = accessibility.attribute(element, AccessibilityAttribute::shortcutModifiers);
    std::optional<QString> text;
    if (const auto* value = std::get_if<QString>(&character))
        text = *value;
    std::optional<qint64> mask;
    if (const auto* value = std::get_if<qint64>(&modifiers))
        mask = *value;
    return MenuAutomation::keyboardEquivalent(text, mask);
}

// Paths compare as a reader would, so two spellings of one title count as the same path.
QStringList canonicalPath(const QStringList& path) {
    QStringList result;
    result.reserve(path.size());
    for (const auto& title : path)
        result.append(Text::canonical(title));
    return result;
}

} // namespace

bool MenuAutomation::Choice::operator==(const Choice& other) const {
    // The form of std::equal with both ends also compares the lengths, so a path does not equal a
    // longer one that begins with it.
    return std::equal(path.begin(), path.end(), other.path.begin(), other.path.end(), Text::canonicallyEqual) &&
           enabled == other.enabled && keyboardEquivalent.has_value() == other.keyboardEquivalent.has_value() &&
           (!keyboardEquivalent || Text::canonicallyEqual(*keyboardEquivalent, *other.keyboardEquivalent));
}

// Hashes the canonical form of each text because operator== compares by canonical equivalence:
// equal choices must give equal hashes, or a hash container would miss them.
size_t MenuAutomation::qHash(const Choice& choice, size_t seed) noexcept {
    seed = qHashMulti(seed, choice.path.size());
    for (const auto& title : choice.path)
        seed = qHashMulti(seed, Text::canonical(title));
    seed = qHashMulti(seed, choice.enabled, choice.keyboardEquivalent.has_value());
    return choice.keyboardEquivalent ? qHashMulti(seed, Text::canonical(*choice.keyboardEquivalent)) : seed;
}

std::optional<QString> MenuAutomation::keyboardEquivalent(const std::optional<QString>& character,
                                                          const std::optional<qint64>& modifiers) {
    if (!character || character->isEmpty() || !modifiers || *modifiers < 0 || *modifiers > 15)
        return std::nullopt;
    quint64 flags = 0;
    if (*modifiers & 4)
        flags |= KeyCodeTable::controlFlag;
    if (*modifiers & 2)
        flags |= KeyCodeTable::altFlag;
    if (*modifiers & 1)
        flags |= KeyCodeTable::shiftFlag;
    // Bit 8 works the other way round: the super flag is added while it is clear. Mask 5 (4 + 1)
    // gives control, shift and super; mask 9 (8 + 1) gives shift alone.
    if (*modifiers < 8)
        flags |= KeyCodeTable::superFlag;
    // A character is shown in upper case; a key's name ("Page Down") as it is.
    return ShortcutText::display(flags,
                                 QStringView(*character).toUcs4().size() == 1 ? character->toUpper() : *character);
}

void MenuAutomation::walk(const AccessibilityElementRef& element, const QStringList& path, QList<Choice>& result,
                          Budget& budget) {
    // A path of 7 titles is still handled; one of 8 is dropped here, before its children are read.
    if (path.size() > longestPath || result.size() >= choiceLimit)
        return;
    auto& accessibility = platform().accessibility();
    const auto children = entries(element, budget);
    // Two titles are required, so a bare menu-bar title is left out. An element with children is
    // not recorded itself, even if it can be pressed.
    if (path.size() >= 2 && children.empty()) {
        const auto actions = accessibility.actions(element);
        if (actions && std::find(actions->begin(), actions->end(), AccessibilityAction::press) != actions->end())
            result.append(Choice{path, isEnabled(accessibility, element), equivalentOf(accessibility, element)});
    }
    for (const auto& child : children) {
        budget.visit();
        const auto title = accessibility.attribute(child, AccessibilityAttribute::title);
        const auto* text = std::get_if<QString>(&title);
        // Untitled children (separators) are skipped with all they hold.
        if (!text || text->isEmpty())
            continue;
        walk(child, path + QStringList{*text}, result, budget);
        // Checked after each recursion so that a full list unwinds the whole walk without spending
        // budget on the remaining siblings.
        if (result.size() >= choiceLimit)
            return;
    }
}

MenuAutomation::Discovery MenuAutomation::readNow(pid_t pid) {
    Budget budget = Budget::starting();
    const auto menuBar = menuRoot(pid);
    QList<Choice> found;
    bool stoppedEarly = false;
    // walk() appends to found as it goes, so an exception in the middle leaves the earlier items
    // usable. With nothing found there is no partial result to give, and the exception goes on to
    // the caller.
    try {
        walk(menuBar, {}, found, budget);
    } catch (const InvalidSettings&) {
        if (found.isEmpty())
            throw;
        stoppedEarly = true;
    }
    if (found.isEmpty() && !stoppedEarly && showsOnlyTitles(menuBar, budget))
        throw MenusUnreachable(QStringLiteral("This app’s menu bar shows only its top titles on the accessibility bus "
                                              "(GTK 4 apps do), so its items cannot be chosen. Try a keyboard "
                                              "shortcut."));
    // Counted first and filtered afterwards, because every copy of a repeated path has to go, not
    // just the later ones: two items both reached by Window, Main cannot be told apart by path.
    QHash<QStringList, int> occurrences;
    for (const auto& choice : found)
        ++occurrences[canonicalPath(choice.path)];
    Discovery discovery;
    // Reaching the limit counts as incomplete even if the menu bar holds exactly 250 items, since
    // the walk stops without looking further.
    discovery.incomplete = stoppedEarly || found.size() >= choiceLimit;
    for (const auto& choice : found) {
        if (occurrences.value(canonicalPath(choice.path)) == 1)
            discovery.choices.append(choice);
    }
    return discovery;
}

// Reads two levels with what is left of the walk's budget. An empty menu bar gives false, which
// needs its own test because all_of is true for an empty range. A reading that fails with
// InvalidSettings also gives false, so readNow() does not blame the application on incomplete
// evidence.
bool MenuAutomation::showsOnlyTitles(const AccessibilityElementRef& menuBar, Budget& budget) {
    try {
        auto& accessibility = platform().accessibility();
        // GTK 4 gives each title only its own label: no item of a menu below it.
        auto isItem = [&](const AccessibilityElementRef& entry) {
            budget.visit();
            const auto role = accessibility.attribute(entry, AccessibilityAttribute::role);
            const auto* kind = std::get_if<AccessibilityRole>(&role);
            return kind && *kind == AccessibilityRole::menuItem;
        };
        const auto titles = entries(menuBar, budget);
        return !titles.empty() && std::all_of(titles.begin(), titles.end(), [&](const AccessibilityElementRef& title) {
            const auto below = entries(title, budget);
            return std::none_of(below.begin(), below.end(), isItem);
        });
    } catch (const InvalidSettings&) {
        return false;
    }
}

QCoro::Task<MenuAutomation::Discovery> MenuAutomation::choices(pid_t pid, CancellationToken token) {
    auto body = [pid] { return readNow(pid); };
    co_return co_await onWorker(std::move(body), token);
}

QCoro::Task<MenuAutomation::Discovery> VisualAutomation::discoverMenus(QString bundleID, bool allowActivation,
                                                                       CancellationToken token) {
    auto& workspace = platform().applications();
    MenuAutomation::requireTrust();
    const auto running = firstRunning((co_await readDesktop(bundleID)).running);
    // This branch leaves the desktop as it is: a running application is read where it stands, and
    // one that is not running is an error, not a reason to launch it.
    if (!allowActivation) {
        if (!running)
            throw InvalidSettings(QStringLiteral("Open the app to read its menus."));
        co_return co_await MenuAutomation::choices(running->processIdentifier(), token);
    }
    // Nothing is brought forward for a running application whose menus cannot be reached.
    if (running)
        co_await MenuAutomation::requireMenuBar(running->processIdentifier(), token);
    const auto target = co_await foreground(bundleID, token);
    // co_await is not permitted inside a catch handler, and coming back to the front has to happen
    // after a failed reading too. The error is therefore kept and thrown again once that is done.
    std::optional<MenuAutomation::Discovery> discovery;
    std::exception_ptr error;
    try {
        discovery = co_await MenuAutomation::choices(target->processIdentifier(), token);
    } catch (...) {
        error = std::current_exception();
    }
    // Come back to the front only when the user has not switched to something else meanwhile.
    if (const auto front = co_await readFront(); front && front->processIdentifier() == target->processIdentifier())
        workspace.activateSelf();
    if (error)
        std::rethrow_exception(error);
    co_return *discovery;
}

QCoro::Task<bool> VisualAutomation::menusReadable(QString bundleID) {
    const auto running = firstRunning((co_await readDesktop(bundleID)).running);
    if (!running || !platform().accessibility().isEnabled())
        co_return true;
    // MenusUnreachable is the one failure that answers false; exceptions other than the two caught
    // here reach the caller.
    try {
        co_await MenuAutomation::requireMenuBar(running->processIdentifier());
    } catch (const MenusUnreachable&) {
        co_return false;
    } catch (const InvalidSettings&) {
        // No menu bar now: a window may still open one.
    }
    co_return true;
}
