/*
 * Fills each empty service with the application's real implementation, so callers can call all six
 * members without testing them first.
 */
#include "Pages/Builder/State/GuidedBuilderServices.hpp"

#include "Executors/LocalScriptRunner.hpp"

// Works on a copy: members already set, such as a test's own answers, are kept, and the original
// set stays as it was.
GuidedBuilderServices GuidedBuilderServices::completed() const {
    GuidedBuilderServices result = *this;
    if (!result.installed)
        result.installed = [] { return AppDiscovery::installed(); };
    if (!result.resolve)
        result.resolve = [](const QString& bundleID) { return AppDiscovery::resolve(bundleID); };
    if (!result.commands)
        result.commands = [](AutomationApp app) { return AppDiscovery::commands(std::move(app)); };
    if (!result.discoverMenus)
        result.discoverMenus = [](QString bundleID, bool allowActivation) {
            return VisualAutomation::discoverMenus(std::move(bundleID), allowActivation);
        };
    if (!result.menusReadable)
        result.menusReadable = [](QString bundleID) { return VisualAutomation::menusReadable(std::move(bundleID)); };
    if (!result.shortcutNames)
        result.shortcutNames = [] { return LocalScriptRunner::shortcutNames(); };
    return result;
}
