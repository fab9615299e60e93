#pragma once

#include <QDialog>

class OverviewState;
class ProductLabel;
class VarnelModel;

// The review of a captured copy of a saved script, shown in full as plain text. "Approve This Revision" approves
// exactly that copy; the model refuses a script changed or deleted since, and the sheet then shows its sentence.
class ScriptReviewSheet final : public QDialog {
    Q_OBJECT

public:
    // `state` holds the copy under review and outlives the sheet.
    ScriptReviewSheet(VarnelModel& model, OverviewState& state, QWidget* parent);

private:
    void approve();

    VarnelModel& m_model;
    OverviewState& m_state;
    ProductLabel* m_error;
};
