#pragma once

#include "Executors/AppDiscovery.hpp"
#include "Executors/MenuReader.hpp"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The slow work the guided builder waits for: finding applications and their commands, reading menus and the
// Apple Shortcut names. An empty member takes the system's own (AppDiscovery, VisualAutomation,
// LocalScriptRunner); a test answers them itself, late or out of order.
struct GuidedBuilderServices {
    std::function<QCoro::Task<QList<AutomationApp>>()> installed;
    std::function<std::optional<AutomationApp>(const QString& bundleID)> resolve;
    std::function<QCoro::Task<QList<ScriptCommand>>(AutomationApp)> commands;
    std::function<QCoro::Task<MenuAutomation::Discovery>(QString bundleID, bool allowActivation)> discoverMenus;
    std::function<QCoro::Task<bool>(QString bundleID)> menusReadable;
    std::function<QCoro::Task<QStringList>()> shortcutNames;

    // This set with every empty member filled in.
    GuidedBuilderServices completed() const;
};
