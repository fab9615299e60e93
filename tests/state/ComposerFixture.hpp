#pragma once

#include "Pages/Composer/State/MappingComposerState.hpp"

#include "engine/VarnelModelFixture.hpp"

#include <QHash>

#include <memory>

inline SequenceStep keynoteStep(Action action = Action::keynoteNext, const QString& address = "/keynote/next") {
    return Mapping(address, action);
}

inline SequenceStep waitStep(qint64 tenths = 5) {
    return SequenceStep::Wait{.id = QUuid::createUuid(), .tenths = tenths};
}

inline LocalAction approvedScript(const QString& name, const QString& address) {
    LocalAction script;
    script.setName(name);
    script.setAddress(address);
    script.setLanguage(LocalAction::Language::shell);
    script.setSource(QStringLiteral("echo ") + name);
    script.setEnabled(true);
    script.approve();
    return script;
}

inline QStringList titles(const SequenceMapping& mapping) {
    QStringList found;
    for (const auto& step : mapping.steps)
        found.append(step.title());
    return found;
}

// A model over faked collaborators and a composer over it; applications resolve from `installed`.
class ComposerTest : public ModelTest {
protected:
    QHash<QString, AutomationApp> installed;
    QList<QUuid> savedIDs;
    std::unique_ptr<MappingComposerState> composer;

    void TearDown() override {
        composer.reset();
        // Test runs started by a case end before the model goes.
        if (model) {
            EXPECT_TRUE(waitUntil([this] {
                desktop.clock().advanceToNextDeadline(); // a wait step sleeps on the desktop's clock
                return model->sequencesRunning().empty();
            }));
        }
        ModelTest::TearDown();
    }

    // Stores entries at these addresses, so the suggestions must step past them.
    void storeAddresses(const QStringList& addresses) {
        VarnelSettings settings;
        for (const auto& address : addresses)
            settings.mappings.append(Mapping(address, Action::keynoteNext));
        store(settings);
    }

    MappingComposerState& open(std::optional<MappingRow> initial = std::nullopt,
                               std::optional<QString> bundleID = std::nullopt, bool creatingSequence = false) {
        if (!model)
            makeModel();
        MappingComposerState::Inputs inputs;
        inputs.initial = std::move(initial);
        inputs.preferredBundleID = std::move(bundleID);
        inputs.creatingSequence = creatingSequence;
        inputs.didSave = [this](QUuid id) { savedIDs.append(id); };
        inputs.resolve = [this](const QString& id) -> std::optional<AutomationApp> {
            if (!installed.contains(id))
                return std::nullopt;
            return installed.value(id);
        };
        composer = std::make_unique<MappingComposerState>(*model, std::move(inputs));
        composer->setUp();
        return *composer;
    }

    // Adds a step through the step sheet, as the step composer or the wait editor hands it over.
    void add(const SequenceStep& step) {
        composer->addStep(step.wait() != nullptr);
        if (step.wait())
            composer->saveWait(step);
        else
            composer->saveStep(*MappingRow::fromStep(step));
    }
};
