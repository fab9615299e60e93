#pragma once

#include <QStackedWidget>

class MappingDetailCard;
class MappingsPageState;
class SequenceMappingDetail;

// The pane beside the list: the selected row's detail (a sequence's own), or "Select a mapping".
class MappingDetailPane final : public QStackedWidget {
    Q_OBJECT

public:
    explicit MappingDetailPane(MappingsPageState& state, QWidget* parent = nullptr);

    void refresh();
    SequenceMappingDetail* sequenceDetail() const { return m_sequence; }

private:
    MappingsPageState& m_state;
    QWidget* m_placeholder;
    QWidget* m_cardArea;
    MappingDetailCard* m_card;
    SequenceMappingDetail* m_sequence = nullptr;
};
