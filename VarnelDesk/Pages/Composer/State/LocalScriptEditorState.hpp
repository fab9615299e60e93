#pragma once

#include "Engine/MappingRow.hpp"

#include "VarnelCore/LocalAction.hpp"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class VarnelModel;

// A script step written by hand: its name, language and source. A script never becomes a step, and is never
// tested, before the user approves its exact text; the dialog acts on the copy taken when Test or Save was pressed,
// never on the live draft. Main thread; every change emits changed(), and approvalRequested() when the approval
// dialog should open.
class LocalScriptEditorState : public QObject {
    Q_OBJECT

public:
    enum class Intent { test, save };

    // The script waiting for the user's decision, as it was when the button was pressed.
    struct Approval {
        LocalAction action;
        Intent intent = Intent::save;
    };

    static inline const QString testQueuedSentence = QStringLiteral("Test queued. See the event log for results.");

    // `draft` is the step composer's script, edited in place; it must outlive the editor.
    LocalScriptEditorState(VarnelModel& model, LocalAction& draft, std::function<void(const MappingRow&)> saveStep,
                           QObject* parent = nullptr);

    const LocalAction& draft() const { return m_draft; }
    const std::optional<Approval>& approval() const { return m_approval; }
    bool confirming() const { return m_confirming; }
    const QString& feedback() const { return m_feedback; }

    // Derived texts.
    QString saveTitle() const;
    // "Approved until quit", the enabling hint, or empty.
    QString status() const;
    QString dialogTitle() const { return QStringLiteral("Approve this local script?"); }
    QString dialogMessage() const;
    QString approveTitle() const;
    // Said as soon as AppleScript is the language, before a line is written: there is no osascript on Linux. A
    // stored AppleScript still opens, edits and saves. Empty for Shell.
    QString languageNotice() const;
    // Said under the source while it holds characters that would show as nothing, which the editor marks with
    // stand-ins: what each stand-in means. Empty otherwise.
    QString hiddenCharactersNotice() const;

    // Edits; a different language or source withdraws the draft's approval at once.
    void setName(const QString& name);
    void setLanguage(LocalAction::Language language);
    void setSource(const QString& source);

    // "Test Action" (test) and the save button (save).
    void request(Intent intent);
    // The dialog's approve button and its Cancel (or Escape).
    void approve();
    void cancelApproval();

signals:
    void changed();
    void approvalRequested();

private:
    void finish(const LocalAction& action, Intent intent);
    void setFeedback(const QString& text);

    VarnelModel& m_model;
    LocalAction& m_draft;
    std::function<void(const MappingRow&)> m_saveStep;
    std::optional<Approval> m_approval;
    bool m_confirming = false;
    QString m_feedback;
};
