#pragma once

#include "Engine/SettingsStore.hpp"

#include <QList>
#include <QString>

#include <optional>

// What the start tells the user, in a message over the main window, when all or part of the stored show was not
// loaded: what, why, where the original is kept and what happens now. Plain text.
struct StartupNotice {
    using NotLoaded = SettingsStore::NotLoaded;

    QString title;
    QString text;
    QString informativeText;
    // The Overview's attention row for it: "Guided actions not loaded" and the reasons alone.
    QString summary;
    QString reasons;

    // None when everything stored was loaded.
    static std::optional<StartupNotice> of(const QList<NotLoaded>& notLoaded);

    bool operator==(const StartupNotice&) const = default;
};
