#pragma once

#include "Engine/MappingRow.hpp"
#include "Executors/AppDiscovery.hpp"
#include "Pages/Builder/State/MappingAddressSuggestion.hpp"

#include "VarnelCore/SequenceMapping.hpp"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class VarnelModel;

// The one editor of mappings, without widgets: every kind of entry is edited as a sequence of 1 to 16 steps, made
// one at a time in a step sheet, tested through the model's hand-started run and saved with saveSequence(). Nothing
// is stored before a successful save. Main thread; every change emits changed(), and an opening or closing step
// sheet editChanged() as well.
class MappingComposerState : public QObject {
    Q_OBJECT

public:
    struct Inputs {
        // The row being edited; none for a new mapping or sequence.
        std::optional<MappingRow> initial = {};
        // The application a new mapping starts from.
        std::optional<QString> preferredBundleID = {};
        bool creatingSequence = false;
        // Told the draft's id after a successful save; the host then closes the sheet.
        std::function<void(QUuid)> didSave = {};
        // The installed application for a bundle identifier; AppDiscovery::resolve when empty.
        std::function<std::optional<AutomationApp>(const QString&)> resolve = {};
    };

    // The open step sheet. Every opening has a new id, so it shows a fresh editor.
    struct ActionEdit {
        QUuid id = QUuid::createUuid();
        // The step being changed; none when one is added.
        std::optional<SequenceStep> step = {};
        bool isWait = false;
        // Fixed when the sheet opens: the draft's address, and whether the step may still set it.
        QString stepAddress = {};
        bool suggestsAddress = false;
        // Why the finished step was not taken; the sheet stays open and shows it.
        QString refusal = {};
    };

    static inline const QString sequenceBase = QStringLiteral("/show/sequence");
    static inline const QString stepLimitSentence =
        QStringLiteral("A mapping needs between 1 and 16 distinct actions.");

    MappingComposerState(VarnelModel& model, Inputs inputs, QObject* parent = nullptr);

    // Sets up the working mapping; once, when the sheet is first shown.
    void setUp();

    VarnelModel& model() const { return m_model; }
    const Inputs& inputs() const { return m_inputs; }

    // The view state.
    const SequenceMapping& draft() const { return m_draft; }
    const MappingAddressDraft& addressDraft() const { return m_addressDraft; }
    const std::optional<ActionEdit>& edit() const { return m_edit; }
    const QString& slide() const { return m_slide; }
    const QString& error() const { return m_error; }
    const QUuid& dragSession() const { return m_dragSession; }
    const std::optional<QUuid>& dropTarget() const { return m_dropTarget; }

    // Derived.
    QString heading() const;
    // The installed name of the preferred application, else a name made from its identifier.
    std::optional<QString> preferredAppName() const;
    // Whether the address may still follow the steps: only for a new, untyped, non-sequence mapping whose first
    // step is being made.
    bool canSuggestAddress(const std::optional<SequenceStep>& replacing) const;
    // Test and Save need a step.
    bool hasSteps() const { return !m_draft.steps.isEmpty(); }
    // Whether closing now would throw away what the user changed since the composer opened (nothing once saved).
    bool hasUnsavedWork() const;
    // "Add Action" and every "Duplicate" need room for one more step.
    bool canAddStep() const { return m_draft.steps.size() < SequenceMapping::actionLimit; }
    bool canMove(const QUuid& stepID, int offset) const;
    // The "Test slide number" field is shown.
    bool showsSlide() const { return m_draft.hasDynamicSlide(); }
    // The step being changed as the step composer takes it; none for a new step or a wait.
    std::optional<MappingRow> editedRow() const;
    // The step composer's address for a new step's base address.
    QString suggestStepAddress(const QString& base) const;

    // The settings card.
    void setName(const QString& name);
    // Typed by the user: the address no longer follows the steps.
    void editAddress(const QString& address);
    void setEnabled(bool enabled);
    void setSlide(const QString& slide);

    // The step sheet: "Application or Script…" (false) and "Wait…" (true), a card's Edit, and its cancel.
    void addStep(bool wait);
    void configure(const SequenceStep& step);
    void cancelEdit();
    // What the open sheet finishes: a row from the step composer (a sequence row is ignored) or a wait.
    void saveStep(const MappingRow& row);
    void saveWait(const SequenceStep& wait);
    // Puts a finished step into the draft and closes the sheet; false when the draft is full (the sheet stays).
    bool apply(const SequenceStep& step, const std::optional<SequenceStep>& replacing, const QString& suggestedAddress);

    // The step list.
    void duplicate(const QUuid& stepID);
    void move(const QUuid& stepID, int offset);
    void remove(const QUuid& stepID);

    // Drag and drop: "<session>:<step>", both upper-case UUID texts.
    QString dragPayload(const QUuid& stepID) const;
    // Whether a drag carrying these texts can be dropped on a card at all.
    bool acceptsDrag(const QStringList& texts) const;
    // Moves the dragged step into the target's place; false (no change) for anything but one payload of this sheet
    // naming another step.
    bool drop(const QStringList& texts, const QUuid& targetID);
    void dragEntered(const QUuid& stepID);
    void dragLeft(const QUuid& stepID);

    // Runs the draft, or a copy holding only this step, through the model's hand-started run.
    void test(const std::optional<QUuid>& stepID = std::nullopt);
    void save();

    static QString uuidText(const QUuid& id);

signals:
    void changed();
    void editChanged();

private:
    void setAddress(const QString& address);
    void setEdit(std::optional<ActionEdit> edit);
    std::optional<QUuid> payloadStep(const QStringList& texts) const;

    VarnelModel& m_model;
    Inputs m_inputs;
    bool m_setUp = false;

    SequenceMapping m_draft;
    SequenceMapping m_opened; // the draft as the composer opened it
    bool m_saved = false;
    MappingAddressDraft m_addressDraft;
    std::optional<ActionEdit> m_edit;
    QString m_slide = QStringLiteral("1");
    QString m_error;
    QUuid m_dragSession = QUuid::createUuid();
    std::optional<QUuid> m_dropTarget;
};
