#pragma once

#include "VarnelCore/SequenceMapping.hpp"

#include <QFrame>
#include <QPoint>

class MappingComposerState;
class ProductLabel;
class QAction;
class QMenu;
class QPushButton;
class QToolButton;
class SequenceActionIcon;
class SequenceStepLabel;

// One step of the composer's list: a drag handle, its position, the step's icon and label (a click edits it) and
// its options menu. A card takes drops of this sheet's step payloads and is highlighted while one hovers over it.
class StepCard final : public QFrame {
    Q_OBJECT

public:
    StepCard(MappingComposerState& state, const SequenceStep& step, QWidget* parent = nullptr);

    // Shows the step at this position (from 1); the menu's entries follow the draft.
    void present(const SequenceStep& step, qsizetype position);
    const SequenceStep& step() const { return m_step; }
    bool isHighlighted() const;
    QMenu* optionsMenu() const { return m_menu; }
    QAction* action(const QString& text) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void updateMenu();

    MappingComposerState& m_state;
    SequenceStep m_step;
    QWidget* m_handle;
    ProductLabel* m_number;
    QPushButton* m_open;
    SequenceActionIcon* m_icon;
    SequenceStepLabel* m_label;
    QToolButton* m_options;
    QMenu* m_menu;
};
