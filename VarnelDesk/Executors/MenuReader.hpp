#pragma once

#include "Executors/VisualAutomation.hpp"

#include <QList>
#include <QStringList>

#include <optional>

// Reading another application's menu bar into the items a guided action can press later.
namespace MenuAutomation {

inline constexpr qsizetype longestPath = 7;
inline constexpr qsizetype choiceLimit = 250;

// One pressable menu item.
struct Choice {
    QStringList path; // titles from the menu-bar item down to the item, 2 to 7 of them
    bool enabled = true;
    std::optional<QString> keyboardEquivalent; // as this desktop writes it, such as Ctrl+Shift+S

    // Texts compare as a reader would (canonical equivalence), and hash the same way.
    bool operator==(const Choice& other) const;
};

size_t qHash(const Choice& choice, size_t seed = 0) noexcept;

struct Discovery {
    QList<Choice> choices;   // in menu order, depth first; only paths that occur once
    bool incomplete = false; // the budget ran out, or the item limit was reached

    bool operator==(const Discovery&) const = default;
};

// The display text of a keyboard equivalent from its character and modifier mask (bit 1 shift, 2 option,
// 4 control, 8 no command key), through ShortcutText; none unless both are complete.
std::optional<QString> keyboardEquivalent(const std::optional<QString>& character,
                                          const std::optional<qint64>& modifiers);

// Adds the pressable items below `element`, reached through `path`, to `result`. Throws the time message when the
// budget is spent.
void walk(const AccessibilityElementRef& element, const QStringList& path, QList<Choice>& result, Budget& budget);

// Whether no title of the menu bar holds a menu item (GTK 4 gives each only its label), as GTK 4 shows its menus on
// the accessibility bus.
bool showsOnlyTitles(const AccessibilityElementRef& menuBar, Budget& budget);

// The whole reading of a process's menu bar, blocking: the body of choices().
Discovery readNow(pid_t pid);

QCoro::Task<Discovery> choices(pid_t pid, CancellationToken token = {});

} // namespace MenuAutomation

namespace VisualAutomation {

// Reads the menus of the application. With `allowActivation` it is brought forward first (launched when needed)
// and this application comes back to the front afterwards if the user has not moved on; without, it must run.
QCoro::Task<MenuAutomation::Discovery> discoverMenus(QString bundleID, bool allowActivation,
                                                     CancellationToken token = {});

// False when the application runs and its menus cannot be reached (it is not on the accessibility bus, or its menu
// bar shows nothing there); true when they can, or when only reading will tell (it is not running, or the bus is off).
QCoro::Task<bool> menusReadable(QString bundleID);

} // namespace VisualAutomation
