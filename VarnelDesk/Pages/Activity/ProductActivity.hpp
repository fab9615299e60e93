#pragma once

#include "Pages/Activity/State/ActivityPageState.hpp"

#include <QWidget>

class ActivityDetailsCard;
class ActivityListModel;
class CopyButton;
class ProductLabel;
class QBoxLayout;
class QComboBox;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class SegmentedControl;
class VarnelModel;

// The Activity page: the received cues and log lines by mode, level and search text, the selected entry's details
// beside or below the list, "Copy Results" and "Clear Log". It follows the model's records, one refresh per turn of
// the event loop however many lines arrive.
class ProductActivity final : public QWidget {
    Q_OBJECT

public:
    explicit ProductActivity(VarnelModel& model, QWidget* parent = nullptr);

    const ActivityPageState& state() const { return m_state; }
    // True while the details stand beside the list.
    bool isSplit() const { return m_split; }
    // Runs a pending refresh now (tests and the benchmark; the event loop does it otherwise).
    void refreshNow();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void selectionChanged();
    void updateDetails();
    void arrange();

    VarnelModel& m_model;
    ActivityPageState m_state;
    ActivityPageState::Shown m_shown;
    bool m_refreshPending = false;
    bool m_syncingSelection = false;
    bool m_split = false;

    SegmentedControl* m_mode;
    CopyButton* m_copy;
    QPushButton* m_clear;
    QLineEdit* m_search;
    QComboBox* m_level;
    QWidget* m_content;
    QBoxLayout* m_contentLayout;
    QListView* m_list;
    ActivityListModel* m_listModel;
    ProductLabel* m_empty;
    QScrollArea* m_detailsScroll;
    ActivityDetailsCard* m_details;
};
