#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include "VarnelCore/Mappings.hpp"

struct VarnelSettings;

// The applications the user added to the Mappings grid, their favourites, and the ones kept out of sight.
struct ApplicationWorkspace {
    struct Application {
        QString name; // as found when the application was added; never changed afterwards
        bool favorite = false;

        bool operator==(const Application& other) const;
    };

    QMap<QString, Application> applications; // keyed by bundle identifier
    QSet<QString> hidden;

    // Adds the application (keeping an existing entry as it is) and takes it off `hidden`.
    void include(const QString& bundleID, const QString& name);
    // Drops the application and keeps its cards out of sight.
    void remove(const QString& bundleID);
    // Flips the favourite flag, adding the application first when it is not in the workspace.
    void toggleFavorite(const QString& bundleID, const QString& name);

    bool operator==(const ApplicationWorkspace&) const = default;

    QJsonObject toJson() const;
    // Throws DecodingError when an application or the hidden list is malformed.
    static ApplicationWorkspace fromJson(const QJsonValue& value);
};

// Ready-made mappings for an application the program knows well. Never stored.
struct WorkspacePreset {
    QString bundleID;
    QString name;
    QList<Mapping> templates;

    struct Outcome {
        int added = 0;
        int conflicts = 0; // skipped: the address was in use or the mapping limit was reached
        bool operator==(const Outcome&) const = default;
    };

    // The Spotify and Keynote presets, built once from Mapping::examples().
    static const QList<WorkspacePreset>& all();

    // Appends the templates whose action the document lacks; never validates or saves.
    Outcome addMissing(VarnelSettings& settings) const;
};
