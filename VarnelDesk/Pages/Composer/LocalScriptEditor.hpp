#pragma once

#include "Pages/Composer/ScriptApprovalDialog.hpp"

#include <QPointer>
#include <QWidget>

class LocalScriptEditorState;
class QSyntaxHighlighter;
class ProductLabel;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The script step's editor: name, language and source, "Test Action" and the save button, the approval status and
// the feedback line. Every test, and a save of an unapproved script, first asks in the approval dialog.
class LocalScriptEditor final : public QWidget {
    Q_OBJECT

public:
    explicit LocalScriptEditor(LocalScriptEditorState& state, QWidget* parent = nullptr);

    ScriptApprovalDialog* approvalDialog() const { return m_dialog; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void openApproval();
    // The source view's text, its line breaks as "\n".
    QString viewText() const;

    LocalScriptEditorState& m_state;
    QLineEdit* m_name;
    QComboBox* m_language;
    QPlainTextEdit* m_source;
    QPushButton* m_test;
    QPushButton* m_save;
    ProductLabel* m_status;
    ProductLabel* m_feedback;
    ProductLabel* m_hiddenNotice;
    ProductLabel* m_languageNotice;
    QSyntaxHighlighter* m_standIns;
    bool m_filling = false; // the view is being given the draft's text: no edit of the user's
    QPointer<ScriptApprovalDialog> m_dialog;
};
