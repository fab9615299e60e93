#pragma once

#include "Engine/MappingRow.hpp"

#include <QWidget>

class MappingsPageState;
class ProductLabel;
class QLineEdit;
class QPushButton;
class SelectableText;
class SequencePreview;
class SymbolView;

// The detail of a sequence: name with its options menu, address, state, the warning, the test slide field when a
// step takes the slide from the cue, Edit and Test Sequence, and its steps in run order. Made afresh whenever its
// sequence is shown again after another row (or none), so the slide field starts empty.
class SequenceMappingDetail final : public QWidget {
    Q_OBJECT

public:
    SequenceMappingDetail(MappingsPageState& state, const MappingRow& row, QWidget* parent = nullptr);

    QUuid sequenceID() const { return m_row.id(); }
    void setRow(const MappingRow& row);

private:
    void refreshTest();

    MappingsPageState& m_state;
    MappingRow m_row;
    SelectableText* m_name;
    SelectableText* m_address;
    ProductLabel* m_enabled;
    QWidget* m_warningLine;
    ProductLabel* m_warning;
    QWidget* m_slideLine;
    QLineEdit* m_slide;
    QPushButton* m_test;
    QAction* m_copy;
    QAction* m_duplicate = nullptr;
    SequencePreview* m_preview;
};
