#pragma once

#include "Pages/Composer/ComposerSheet.hpp"

#include "VarnelCore/LocalAction.hpp"

class QPlainTextEdit;
class QPushButton;

// "Approve this local script?": the exact text that would run, shown as plain text, with the approve button and
// Cancel (also Escape). Accepted means approved; any other ending is a cancel.
class ScriptApprovalDialog final : public ComposerSheet {
    Q_OBJECT

public:
    ScriptApprovalDialog(const LocalAction& script, const QString& title, const QString& message,
                         const QString& approveTitle, QWidget* parent = nullptr);

    // The script text as shown.
    QString shownSource() const;

private:
    QPlainTextEdit* m_source;
};
