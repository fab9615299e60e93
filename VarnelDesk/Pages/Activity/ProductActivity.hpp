#pragma once

#include "Pages/Activity/State/ActivityPageState.hpp"

#include "ViewKit/CoalescedRefresh.hpp"

#include <QWidget>

class ActivityDetailsCard;
class CardScrollArea;
class ActivityListModel;
class CopyButton;
class ProductLabel;
class QBoxLayout;
class QComboBox;
class QLineEdit;
class SymbolButton;
class QListView;
class QPushButton;
class QScrollArea;
class SegmentedControl;
class VarnelModel;

// The Activity page: the received cues and log lines by mode, level and search text, the selected entry's details
// beside or below the list, "Copy Results" and "Clear Log". It follows the model's records, one refresh per frame
// however many lines arrive.
class ProductActivity final : public QWidget {
    Q_OBJECT

public:
    explicit ProductActivity(VarnelModel& model, QWidget* parent = nullptr);

    const ActivityPageState& state() const { return m_state; }
    // True while the details stand beside the list.
    bool isSplit() const { return m_split; }
    // Runs a pending refresh now (tests and the benchmark; the event loop does it otherwise).
    void refreshNow();
    // The page as freshly built: Operations, all levels, an empty search, nothing selected, the newest at the top.
    // The window calls it each time the user comes back to the section.
    void startAfresh();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What a refresh brings up to date: the records, or the filters the user just changed.
    enum class Change { log = 0x1, cues = 0x2, filters = 0x4 };

    void refresh(CoalescedRefresh<Change>::Changes changes);
    // Shows a change of the filters at once.
    void refilter();
    void selectionChanged();
    void updateDetails();
    void arrange();

    VarnelModel& m_model;
    ActivityPageState m_state;
    ActivityPageState::Shown m_shown;
    CoalescedRefresh<Change> m_refresh{this, [this](auto changes) { refresh(changes); }};
    bool m_syncingSelection = false;
    bool m_split = false;

    SegmentedControl* m_mode;
    CopyButton* m_copy;
    QPushButton* m_clear;
    QLineEdit* m_search;
    SymbolButton* m_clearSearch;
    QComboBox* m_level;
    QWidget* m_content;
    QBoxLayout* m_contentLayout;
    QListView* m_list;
    ActivityListModel* m_listModel;
    ProductLabel* m_empty;
    ActivityDetailsCard* m_details;
    CardScrollArea* m_detailsScroll;
};
