#pragma once

#include "Pages/Composer/ComposerSheet.hpp"

#include "VarnelCore/LocalAction.hpp"

class QPushButton;
class ScriptSourceView;

// "Approve this local script?": the exact text that would run, every invisible character shown (ScriptSourceView),
// with the approve button and Cancel (also Escape). Accepted means approved; any other ending is a cancel.
class ScriptApprovalDialog final : public ComposerSheet {
    Q_OBJECT

public:
    ScriptApprovalDialog(const LocalAction& script, const QString& title, const QString& message,
                         const QString& approveTitle, QWidget* parent = nullptr);

    // The script text the view shows.
    QString shownSource() const;

private:
    ScriptSourceView* m_source;
};
