#pragma once

#include <QPointer>
#include <QWidget>

class LocalScriptEditorState;
class ProductLabel;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
#include "Pages/Composer/ScriptApprovalDialog.hpp"

// The script step's editor: name, language and source, "Test Action" and the save button, the approval status and
// the feedback line. Every test, and a save of an unapproved script, first asks in the approval dialog.
class LocalScriptEditor final : public QWidget {
    Q_OBJECT

public:
    explicit LocalScriptEditor(LocalScriptEditorState& state, QWidget* parent = nullptr);

    ScriptApprovalDialog* approvalDialog() const { return m_dialog; }

private:
    void refresh();
    void openApproval();

    LocalScriptEditorState& m_state;
    QLineEdit* m_name;
    QComboBox* m_language;
    QPlainTextEdit* m_source;
    QPushButton* m_test;
    QPushButton* m_save;
    ProductLabel* m_status;
    ProductLabel* m_feedback;
    QPointer<ScriptApprovalDialog> m_dialog;
};
