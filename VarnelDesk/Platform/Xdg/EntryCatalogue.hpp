#pragma once

#include "Platform/Xdg/WindowOwnership.hpp"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The installed applications, as the desktop entries in the application folders name them, with what tells their
// windows and processes apart. Read again only when one of the folders changed. Any thread.
namespace EntryCatalogue {

using Identities = std::shared_ptr<const std::vector<WindowOwnership::Identity>>;

// Every installed application at one reading (for naming the owner of any window), the generation of that list (it
// moves on whenever the list is read again), and the application of one identifier when one was asked for.
struct Installed {
    Identities identities;
    quint64 generation = 0;
    std::optional<WindowOwnership::Identity> identity;
};

// What the catalogue holds now, its folders looked at once; with `identifier`, that application too.
Installed now(const std::optional<QString>& identifier = std::nullopt);
// Every installed application now, and the one of `identifier`.
Identities installedIdentities();
std::optional<WindowOwnership::Identity> installedIdentity(const QString& identifier);

// The identifier of the installed desktop entry at `location`; none when it is none.
std::optional<QString> identifierAt(const QString& location);

} // namespace EntryCatalogue
