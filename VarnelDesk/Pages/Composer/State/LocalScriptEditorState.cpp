#include "Pages/Composer/State/LocalScriptEditorState.hpp"

#include "Engine/VarnelModel.hpp"
#include "ViewKit/State/ScriptText.hpp"

#include "VarnelCore/Mappings.hpp"

LocalScriptEditorState::LocalScriptEditorState(VarnelModel& model, LocalAction& draft,
                                               std::function<void(const MappingRow&)> saveStep, QObject* parent)
    : QObject(parent), m_model(model), m_draft(draft), m_saveStep(std::move(saveStep)) {}

QString LocalScriptEditorState::saveTitle() const {
    return m_draft.isApproved() ? QStringLiteral("Save Action") : QStringLiteral("Approve & Add Action");
}

QString LocalScriptEditorState::status() const {
    if (m_draft.isApproved())
        return QStringLiteral("Approved until quit");
    if (m_draft.enabled())
        return QStringLiteral("Save and approve to enable for this session.");
    return {};
}

QString LocalScriptEditorState::dialogMessage() const {
    if (m_approval && m_approval->intent == Intent::test)
        return QStringLiteral("This runs the script shown in the editor once, with your user account’s permissions.");
    return QStringLiteral("This allows OSC messages at the saved address to run this exact script with your user "
                          "account’s permissions. Approval lasts until Quorvel quits. Editing the script, language, "
                          "or address requires new approval.");
}

QString LocalScriptEditorState::languageNotice() const {
    if (m_draft.language() != LocalAction::Language::appleScript)
        return {};
    return QStringLiteral("AppleScript cannot run on Linux, so this script cannot be tested or run here. Choose Shell "
                          "for a script that runs on this computer.");
}

QString LocalScriptEditorState::hiddenCharactersNotice() const {
    // A tab shows as what it is.
    for (const auto& line : ScriptText::lines(m_draft.source())) {
        for (const auto& piece : line) {
            if (piece.isMarker() && piece.original != QLatin1String("\t"))
                return QStringLiteral("Marked characters would show as nothing: \u23CE is a carriage return (it "
                                      "does not end the line), \u237D a no-break space, \u2B1A another control "
                                      "character, \u25CC an invisible mark. Edits keep them; the approval dialog "
                                      "names each one.");
        }
    }
    return {};
}

QString LocalScriptEditorState::approveTitle() const {
    return m_approval && m_approval->intent == Intent::test ? QStringLiteral("Approve and Test Once")
                                                            : QStringLiteral("Approve and Save");
}

void LocalScriptEditorState::setName(const QString& name) {
    if (m_draft.name() == name)
        return;
    m_draft.setName(name);
    emit changed();
}

void LocalScriptEditorState::setLanguage(LocalAction::Language language) {
    if (m_draft.language() == language)
        return;
    m_draft.setLanguage(language);
    emit changed();
}

void LocalScriptEditorState::setSource(const QString& source) {
    if (m_draft.source() == source)
        return;
    m_draft.setSource(source);
    emit changed();
}

void LocalScriptEditorState::request(Intent intent) {
    try {
        m_draft.validate();
    } catch (const InvalidSettings& error) {
        setFeedback(error.message());
        return;
    }
    if (intent == Intent::save && m_draft.isApproved()) {
        finish(m_draft, Intent::save);
        return;
    }
    m_approval = Approval{.action = m_draft, .intent = intent};
    m_confirming = true;
    emit changed();
    emit approvalRequested();
}

void LocalScriptEditorState::approve() {
    if (!m_approval)
        return;
    auto pending = std::move(*m_approval);
    m_approval.reset();
    m_confirming = false;
    try {
        pending.action.approve();
    } catch (const InvalidSettings& error) {
        setFeedback(error.message());
        return;
    }
    emit changed();
    finish(pending.action, pending.intent);
}

void LocalScriptEditorState::cancelApproval() {
    if (!m_approval && !m_confirming)
        return;
    m_approval.reset();
    m_confirming = false;
    emit changed();
}

void LocalScriptEditorState::finish(const LocalAction& action, Intent intent) {
    if (intent == Intent::save) {
        // The host takes the step and closes the sheet, which may end this editor: nothing of it is used after.
        const auto saveStep = m_saveStep;
        if (saveStep)
            saveStep(MappingRow(action));
        return;
    }
    const auto submission = m_model.testLocalAction(action);
    setFeedback(submission.refusal.value_or(testQueuedSentence));
}

void LocalScriptEditorState::setFeedback(const QString& text) {
    m_feedback = text;
    emit changed();
}
