#include "VarnelCore/ApplicationWorkspace.hpp"

#include <QJsonArray>

#include <algorithm>

#include "VarnelCore/JsonForm.hpp"
#include "VarnelCore/Text.hpp"
#include "VarnelCore/VarnelSettings.hpp"

bool ApplicationWorkspace::Application::operator==(const Application& other) const {
    return favorite == other.favorite && Text::canonicallyEqual(name, other.name);
}

void ApplicationWorkspace::include(const QString& bundleID, const QString& name) {
    hidden.remove(bundleID);
    if (!applications.contains(bundleID))
        applications.insert(bundleID, Application{name, false});
}

void ApplicationWorkspace::remove(const QString& bundleID) {
    applications.remove(bundleID);
    hidden.insert(bundleID);
}

void ApplicationWorkspace::toggleFavorite(const QString& bundleID, const QString& name) {
    hidden.remove(bundleID);
    auto it = applications.find(bundleID);
    if (it == applications.end())
        it = applications.insert(bundleID, Application{name, false});
    it->favorite = !it->favorite;
}

QJsonObject ApplicationWorkspace::toJson() const {
    QJsonObject apps;
    for (auto it = applications.cbegin(); it != applications.cend(); ++it)
        apps.insert(it.key(),
                    QJsonObject{{QStringLiteral("name"), it->name}, {QStringLiteral("favorite"), it->favorite}});
    // The set has no order; write it sorted so that equal workspaces always give equal bytes.
    QStringList hiddenIDs(hidden.cbegin(), hidden.cend());
    std::sort(hiddenIDs.begin(), hiddenIDs.end());
    return {{QStringLiteral("applications"), apps}, {QStringLiteral("hidden"), QJsonArray::fromStringList(hiddenIDs)}};
}

ApplicationWorkspace ApplicationWorkspace::fromJson(const QJsonValue& value) {
    using namespace Qt::StringLiterals;
    const QJsonObject object = JsonForm::object(value, "applicationWorkspace"_L1);
    ApplicationWorkspace workspace;
    const QJsonObject apps = JsonForm::object(JsonForm::required(object, "applications"_L1), "applications"_L1);
    for (auto it = apps.constBegin(); it != apps.constEnd(); ++it) {
        const QJsonObject app = JsonForm::object(it.value(), "applications"_L1);
        workspace.applications.insert(it.key(), Application{JsonForm::requiredString(app, "name"_L1),
                                                            JsonForm::requiredBool(app, "favorite"_L1)});
    }
    const QStringList hiddenIDs = JsonForm::strings(JsonForm::required(object, "hidden"_L1), "hidden"_L1);
    workspace.hidden = QSet<QString>(hiddenIDs.cbegin(), hiddenIDs.cend());
    return workspace;
}

const QList<WorkspacePreset>& WorkspacePreset::all() {
    static const QList<WorkspacePreset> presets = [] {
        WorkspacePreset spotify{QStringLiteral("com.spotify.client"), QStringLiteral("Spotify"), {}};
        WorkspacePreset keynote{presenterApplicationID, QStringLiteral("LibreOffice Impress"), {}};
        for (const Mapping& example : Mapping::examples())
            (isSpotify(example.action) ? spotify : keynote).templates.append(example);
        return QList<WorkspacePreset>{spotify, keynote};
    }();
    return presets;
}

WorkspacePreset::Outcome WorkspacePreset::addMissing(VarnelSettings& settings) const {
    QSet<QString> usedAddresses;
    QList<Action> usedActions;
    for (const Mapping& mapping : std::as_const(settings.mappings)) {
        usedAddresses.insert(Text::canonical(mapping.address));
        if (!usedActions.contains(mapping.action))
            usedActions.append(mapping.action);
    }
    for (const VisualAction& action : settings.visualActions())
        usedAddresses.insert(Text::canonical(action.address));
    for (const LocalAction& script : settings.localActions())
        usedAddresses.insert(Text::canonical(script.address()));
    for (const SequenceMapping& sequence : settings.sequences())
        usedAddresses.insert(Text::canonical(sequence.address));

    Outcome outcome;
    for (const Mapping& preset : templates) {
        if (usedActions.contains(preset.action))
            continue;
        if (usedAddresses.contains(Text::canonical(preset.address)) ||
            settings.mappings.size() >= VarnelSettings::mappingLimit) {
            ++outcome.conflicts;
            continue;
        }
        Mapping mapping(preset.address, preset.action);
        if (mapping.action == Action::keynoteGoto)
            mapping.fixedSlide = QStringLiteral("1");
        settings.mappings.append(mapping);
        ++outcome.added;
    }
    return outcome;
}
