#pragma once

#include "Pages/Builder/State/GuidedBuilderState.hpp"

#include "engine/VarnelModelFixture.hpp"

#include <QHash>

#include <functional>
#include <memory>

// Answers for the builder's slow work. Discovery and dictionaries answer at once unless held; a held answer waits
// until the test completes it, so late and out-of-order answers are deterministic.
struct FakeBuilderServices {
    QList<AutomationApp> installed;
    bool holdInstalled = false;
    Completion<> heldInstalled;
    QHash<QString, AutomationApp> resolvable;
    QHash<QString, QList<ScriptCommand>> dictionaries;
    bool holdCommands = false;
    QList<std::pair<QString, Completion<QList<ScriptCommand>>>> heldCommands;
    // A reading's answer; it may throw InvalidSettings. Every call is recorded as "<bundle> activate=<flag>".
    std::function<MenuAutomation::Discovery(const QString&, bool)> menus;
    bool holdMenus = false;
    Completion<MenuAutomation::Discovery> heldMenus;
    QStringList menuCalls;
    // Applications whose menus cannot be reached (they run, off the accessibility bus).
    QStringList unreadableMenus;
    // None: the Shortcuts tool fails.
    std::optional<QStringList> shortcutNames;
    int shortcutReads = 0;

    GuidedBuilderServices make() {
        GuidedBuilderServices services;
        services.installed = [this]() -> QCoro::Task<QList<AutomationApp>> {
            if (holdInstalled)
                co_await heldInstalled;
            co_return installed;
        };
        services.resolve = [this](const QString& id) -> std::optional<AutomationApp> {
            if (!resolvable.contains(id))
                return std::nullopt;
            return resolvable.value(id);
        };
        services.commands = [this](AutomationApp app) -> QCoro::Task<QList<ScriptCommand>> {
            if (holdCommands) {
                Completion<QList<ScriptCommand>> held;
                heldCommands.append({app.bundleID, held});
                co_return co_await held;
            }
            if (!dictionaries.contains(app.bundleID))
                throw InvalidSettings(QStringLiteral("This file is not a scripting dictionary."));
            co_return dictionaries.value(app.bundleID);
        };
        services.discoverMenus = [this](QString bundleID,
                                        bool allowActivation) -> QCoro::Task<MenuAutomation::Discovery> {
            menuCalls.append(QStringLiteral("%1 activate=%2").arg(bundleID, allowActivation ? "true" : "false"));
            if (holdMenus)
                co_return co_await heldMenus;
            co_return menus ? menus(bundleID, allowActivation) : MenuAutomation::Discovery{};
        };
        services.menusReadable = [this](QString bundleID) -> QCoro::Task<bool> {
            co_return !unreadableMenus.contains(bundleID);
        };
        services.shortcutNames = [this]() -> QCoro::Task<QStringList> {
            ++shortcutReads;
            if (!shortcutNames)
                throw InvalidSettings(QStringLiteral("The Shortcuts tool is not available."));
            co_return *shortcutNames;
        };
        return services;
    }
};

inline AutomationApp installedApp(const QString& name, const QString& bundleID) {
    return AutomationApp{QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/") + bundleID + ".desktop"), name,
                         bundleID, std::nullopt};
}

inline const AutomationApp keynoteApp =
    installedApp(QStringLiteral("Keynote"), QStringLiteral("libreoffice-impress"));
inline const AutomationApp spotifyApp = installedApp(QStringLiteral("Spotify"), QStringLiteral("com.spotify.client"));
inline const AutomationApp editorApp =
    installedApp(QStringLiteral("Photo Editor"), QStringLiteral("org.example.photo"));

// A command the script generator accepts: "export" with a required text and an optional Boolean.
inline ScriptCommand exportCommand() {
    return ScriptCommand{QStringLiteral("PhEdExpt"),
                         QStringLiteral("export"),
                         QStringLiteral("Exports the picture."),
                         {ScriptParameter{QStringLiteral("Direct argument"), QStringLiteral("text"), false, true},
                          ScriptParameter{QStringLiteral("flatten"), QStringLiteral("boolean"), true, false},
                          ScriptParameter{QStringLiteral("with layers"), QStringLiteral("boolean"), false, false}}};
}

// A model with faked collaborators and a builder over fake services; the builder opens with open().
class BuilderTest : public ModelTest {
protected:
    FakeBuilderServices services;
    std::unique_ptr<GuidedBuilderState> builder;
    QList<MappingRow> saved;
    QList<LocalAction> reviewed;
    QStringList hostBases;

    void SetUp() override {
        services.installed = {editorApp, keynoteApp, spotifyApp};
        services.dictionaries.insert(editorApp.bundleID, {exportCommand()});
        services.dictionaries.insert(keynoteApp.bundleID, {});
        services.dictionaries.insert(spotifyApp.bundleID, {});
    }

    void TearDown() override {
        builder.reset();
        drainMainThread();
        ModelTest::TearDown();
    }

    GuidedBuilderState::Inputs inputs(std::optional<MappingRow> initial = std::nullopt) {
        GuidedBuilderState::Inputs in;
        in.initial = std::move(initial);
        in.stepAddress = QStringLiteral("/show/step");
        in.saveStep = [this](const MappingRow& row) { saved.append(row); };
        in.reviewScript = [this](const LocalAction& action) { reviewed.append(action); };
        in.services = services.make();
        return in;
    }

    // Opens a builder and waits for its opening task.
    GuidedBuilderState& openBuilder(GuidedBuilderState::Inputs in) {
        if (!model)
            makeModel();
        builder = std::make_unique<GuidedBuilderState>(*model, std::move(in));
        builder->open();
        EXPECT_TRUE(waitUntil([this] { return !builder->loading(); }));
        drainMainThread();
        return *builder;
    }
    GuidedBuilderState& openBuilder() { return openBuilder(inputs()); }

    // Chooses the application, then the action, and lets the commands task answer.
    void pick(const AutomationApp& app, const Outcome& choice) {
        builder->choose(app);
        drainMainThread();
        builder->select(choice, app);
    }
};
