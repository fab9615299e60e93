#include "Executors/MenuReader.hpp"

#include "Platform/Platform.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/Text.hpp"

#include <QHash>

#include <algorithm>
#include <exception>

namespace {

bool isEnabled(Accessibility& accessibility, const AccessibilityElementRef& element) {
    const auto value = accessibility.attribute(element, QStringLiteral("AXEnabled"));
    const auto* flag = std::get_if<bool>(&value);
    return !flag || *flag;
}

std::optional<QString> equivalentOf(Accessibility& accessibility, const AccessibilityElementRef& element) {
    const auto character = accessibility.attribute(element, QStringLiteral("AXMenuItemCmdChar"));
    const auto modifiers = accessibility.attribute(element, QStringLiteral("AXMenuItemCmdModifiers"));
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
    return std::equal(path.begin(), path.end(), other.path.begin(), other.path.end(), Text::canonicallyEqual) &&
           enabled == other.enabled && keyboardEquivalent.has_value() == other.keyboardEquivalent.has_value() &&
           (!keyboardEquivalent || Text::canonicallyEqual(*keyboardEquivalent, *other.keyboardEquivalent));
}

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
    QString text;
    if (*modifiers & 4)
        text += QStringLiteral("⌃");
    if (*modifiers & 2)
        text += QStringLiteral("⌥");
    if (*modifiers & 1)
        text += QStringLiteral("⇧");
    if (*modifiers < 8)
        text += QStringLiteral("⌘");
    return text + character->toUpper();
}

void MenuAutomation::walk(const AccessibilityElementRef& element, const QStringList& path, QList<Choice>& result,
                          Budget& budget) {
    if (path.size() > longestPath || result.size() >= choiceLimit)
        return;
    auto& accessibility = platform().accessibility();
    const auto children = entries(element, budget);
    if (path.size() >= 2 && children.empty()) {
        const auto actions = accessibility.actionNames(element);
        if (actions && actions->contains(QStringLiteral("AXPress")))
            result.append(Choice{path, isEnabled(accessibility, element), equivalentOf(accessibility, element)});
    }
    for (const auto& child : children) {
        budget.visit();
        const auto title = accessibility.attribute(child, QStringLiteral("AXTitle"));
        const auto* text = std::get_if<QString>(&title);
        // Untitled children (separators) are skipped with all they hold.
        if (!text || text->isEmpty())
            continue;
        walk(child, path + QStringList{*text}, result, budget);
        if (result.size() >= choiceLimit)
            return;
    }
}

MenuAutomation::Discovery MenuAutomation::readNow(pid_t pid) {
    Budget budget = Budget::starting();
    const auto menuBar = menuRoot(pid);
    QList<Choice> found;
    bool stoppedEarly = false;
    try {
        walk(menuBar, {}, found, budget);
    } catch (const InvalidSettings&) {
        if (found.isEmpty())
            throw;
        stoppedEarly = true;
    }
    QHash<QStringList, int> occurrences;
    for (const auto& choice : found)
        ++occurrences[canonicalPath(choice.path)];
    Discovery discovery;
    discovery.incomplete = stoppedEarly || found.size() >= choiceLimit;
    for (const auto& choice : found) {
        if (occurrences.value(canonicalPath(choice.path)) == 1)
            discovery.choices.append(choice);
    }
    return discovery;
}

QCoro::Task<MenuAutomation::Discovery> MenuAutomation::choices(pid_t pid, CancellationToken token) {
    auto body = [pid] { return readNow(pid); };
    co_return co_await onWorker(std::move(body), token);
}

QCoro::Task<MenuAutomation::Discovery> VisualAutomation::discoverMenus(QString bundleID, bool allowActivation,
                                                                       CancellationToken token) {
    auto& workspace = platform().workspace();
    if (!platform().accessibility().isProcessTrusted())
        throw InvalidSettings(
            QStringLiteral("Allow Quorvel in System Settings → Privacy & Security → Accessibility, then try again."));
    if (!allowActivation) {
        for (const auto& running : workspace.runningApplications(bundleID)) {
            if (!running->isTerminated())
                co_return co_await MenuAutomation::choices(running->processIdentifier(), token);
        }
        throw InvalidSettings(QStringLiteral("Open the app to read its menus."));
    }
    const auto target = co_await foreground(bundleID, token);
    std::optional<MenuAutomation::Discovery> discovery;
    std::exception_ptr error;
    try {
        discovery = co_await MenuAutomation::choices(target->processIdentifier(), token);
    } catch (...) {
        error = std::current_exception();
    }
    // Come back to the front only when the user has not switched to something else meanwhile.
    if (const auto front = workspace.frontmostApplication();
        front && front->processIdentifier() == target->processIdentifier())
        workspace.activateSelf();
    if (error)
        std::rethrow_exception(error);
    co_return *discovery;
}
