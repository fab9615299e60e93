/*
 * Matches windows and processes to installed applications by trying the surest evidence first: the
 * window's class, then the entry the process was launched from, then program names. The small
 * predicates each test one identity, and the searches run them over windows and identities and
 * return an index into the identities given. An identity with a StartupWMClass is matched by class
 * alone, as the launch and program tests both refuse it. No state is kept between calls.
 */
#include "Platform/Xdg/WindowOwnership.hpp"

#include <algorithm>

namespace WindowOwnership {

namespace {

bool sameText(const QString& a, const QString& b) {
    // Two empty texts do not match, or an unlabelled window would be taken for an entry with no
    // executable.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

template <class Test>
std::optional<std::size_t> firstNamed(const std::vector<LabelledWindow>& windows,
                                      const std::vector<Identity>& identities, Test names) {
    // Windows form the outer loop, so their order outranks that of the identities: if the front
    // window names identity 3 and the next one identity 0, the result is 3.
    for (const LabelledWindow& window : windows) {
        const auto found = std::find_if(identities.begin(), identities.end(),
                                        [&](const Identity& identity) { return names(identity, window); });
        if (found != identities.end())
            return std::size_t(found - identities.begin());
    }
    return std::nullopt;
}

} // namespace

bool runsScripts(const Identity& identity, const QStringList& arguments) {
    return std::all_of(identity.scripts.begin(), identity.scripts.end(),
                       [&](const QString& script) { return arguments.contains(script); });
}

bool namesByClass(const Identity& identity, const LabelledWindow& client) {
    // Either part of WM_CLASS may match, but in exact case, unlike the program names below.
    // Without the empty check, an entry with no StartupWMClass would claim every window lacking a
    // class.
    return !identity.wmClass.isEmpty() && (client.wmClass == identity.wmClass || client.instance == identity.wmClass);
}

bool namesByProgram(const Identity& identity, const LabelledWindow& client, const ProcessNames& names) {
    if (!identity.wmClass.isEmpty())
        return false;
    // The kernel cuts the command name to 15 bytes, so the executable is cut alike before
    // comparing: "gnome-text-editor" is found as "gnome-text-edit".
    const bool named = sameText(client.wmClass, identity.id) || sameText(client.wmClass, identity.executable) ||
                       sameText(client.instance, identity.executable) || sameText(names.program, identity.executable) ||
                       (!names.command.isEmpty() && names.command == identity.executable.left(15));
    return named && runsScripts(identity, names.arguments);
}

bool isLaunchOf(const Identity& identity, const ProcessNames& names) {
    return identity.wmClass.isEmpty() && !names.launchedAs.isEmpty() && identity.id == names.launchedAs;
}

std::optional<std::size_t> launchIdentity(const std::vector<Identity>& identities, const ProcessNames& names) {
    if (names.launchedAs.isEmpty())
        return std::nullopt;
    const auto found = std::find_if(identities.begin(), identities.end(),
                                    [&](const Identity& identity) { return isLaunchOf(identity, names); });
    return found == identities.end() ? std::nullopt : std::optional(std::size_t(found - identities.begin()));
}

std::optional<std::size_t> processIdentity(const std::vector<LabelledWindow>& windows,
                                           const std::vector<Identity>& identities, const ProcessNames& names) {
    // A StartupWMClass names its application more surely than a program's name does, on any window of the process:
    // LibreOffice's slide show carries a class of its own that its program's name would take for another entry.
    if (const auto byClass = firstNamed(windows, identities, namesByClass))
        return byClass;
    // Started from an entry, it is that entry's whatever program its command line ran it through.
    if (const auto launched = launchIdentity(identities, names))
        return launched;
    // An entry whose script the process runs names it more surely than the interpreter's own entry does.
    const auto byProgram = [&](bool scripted) {
        return firstNamed(windows, identities, [&](const Identity& identity, const LabelledWindow& window) {
            // The first pass admits entries with scripts and the second those without. In a single
            // pass, an interpreter's own entry listed earlier would win over the entry whose
            // script is running.
            return identity.scripts.isEmpty() != scripted && namesByProgram(identity, window, names);
        });
    };
    if (const auto scripted = byProgram(true))
        return scripted;
    return byProgram(false);
}

std::optional<std::size_t> frontIdentity(const LabelledWindow& active, const std::vector<LabelledWindow>& windows,
                                         const std::vector<Identity>& identities, const ProcessNames& names) {
    // The active window is asked alone first, so another window of the process cannot outvote its
    // class.
    if (const auto named = firstNamed({active}, identities, namesByClass))
        return named;
    return processIdentity(windows, identities, names);
}

bool owns(const Identity& identity, const LabelledWindow& client) {
    return identity.wmClass.isEmpty() || namesByClass(identity, client);
}

bool goesWith(const Identity& identity, const LabelledWindow& client, const std::vector<Identity>& identities) {
    // A window whose class no identity claims comes along with any application of its process; one
    // claimed by another identity stays behind, unless this identity has no StartupWMClass and so
    // owns every window.
    return owns(identity, client) || std::none_of(identities.begin(), identities.end(),
                                                  [&](const Identity& other) { return namesByClass(other, client); });
}

} // namespace WindowOwnership
