#pragma once

#include "Pages/Composer/ComposerSheet.hpp"
#include "Pages/Composer/State/MappingComposerState.hpp"

#include "ViewKit/CoalescedRefresh.hpp"

#include <QMap>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class ProductHeading;
class ProductLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SequencePreview;
class StepCard;
class SwitchToggle;

// The one editor sheet for mappings: the settings card, the step cards and the preview side by side, the error
// line, and Cancel, "Test Sequence" and "Save Mapping". Steps are made in a step sheet over it. A save tells
// `didSave` the mapping's id; the host then closes the sheet.
class MappingComposer final : public ComposerSheet {
    Q_OBJECT

public:
    static constexpr QSize minimumSheetSize{720, 510};
    static constexpr QSize idealSheetSize{820, 580};

    MappingComposer(VarnelModel& model, std::optional<MappingRow> initial, std::optional<QString> preferredBundleID,
                    bool creatingSequence, std::function<void(QUuid)> didSave, QWidget* parent);
    ~MappingComposer() override;

    MappingComposerState& state() { return m_state; }
    // The open step sheet (a step composer or a wait editor), if any.
    QDialog* stepSheet() const { return m_stepSheet; }
    QList<StepCard*> cards() const;

    // Cancel, Escape and closing the window: with unsaved work, asks first (window-modal) whether to discard it.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeActionColumn();
    QWidget* makePreviewColumn();
    void refresh();
    void refreshCards();
    void showStepSheet();

    MappingComposerState m_state;
    QPointer<QMessageBox> m_discardQuestion;
    // Never at once: a card's own menu or drop may have started the change.
    CoalescedRefresh<> m_refresh{[this](auto) { refresh(); }};

    QLineEdit* m_name = nullptr;
    QLineEdit* m_address = nullptr;
    SwitchToggle* m_enabled = nullptr;
    QPushButton* m_addAction = nullptr;
    QVBoxLayout* m_cardList = nullptr;
    ProductLabel* m_empty = nullptr;
    QMap<QUuid, StepCard*> m_cards;
    SequencePreview* m_preview = nullptr;
    QWidget* m_slideRow = nullptr;
    QLineEdit* m_slide = nullptr;
    ProductLabel* m_error = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_save = nullptr;
    QPointer<QDialog> m_stepSheet;
    QUuid m_stepSheetID;
};
