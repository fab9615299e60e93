#pragma once

#include "Engine/MappingRow.hpp"
#include "Pages/Mappings/State/MappingsPageState.hpp"
#include "Pages/Mappings/WorkspacePicker.hpp"

#include "ViewKit/CoalescedRefresh.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class MappingCardGrid;
class MappingDetailPane;
class MappingListPane;
class ProductHeading;
class ProductLabel;
class ProductPermissions;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QSplitter;
class QStackedWidget;
class SegmentedControl;
class SymbolButton;
class VarnelModel;
class WorkspaceAppIcon;
class WorkspacePicker;

// The main window's Mappings page: the application cards or the flat list with its detail pane, the search, the
// layout picker, the preset and error lines, the application picker and the two confirmations. It shows its state
// (MappingsPageState) and forwards input to it; the composer is the main window's, reached through the callbacks.
class ProductMappings final : public QWidget {
    Q_OBJECT

public:
    ProductMappings(VarnelModel& model, std::function<void(MappingRow)> editMapping,
                    std::function<void(std::optional<QString>)> addMapping, std::function<void()> addSequence,
                    QWidget* parent = nullptr);
    // The same over another permission checker than the shared one.
    ProductMappings(VarnelModel& model, ProductPermissions& permissions, std::function<void(MappingRow)> editMapping,
                    std::function<void(std::optional<QString>)> addMapping, std::function<void()> addSequence,
                    QWidget* parent = nullptr);
    ~ProductMappings() override;

    // The main window's selection.
    void setSelectedMapping(std::optional<QUuid> id);
    std::optional<QUuid> selectedMapping() const { return m_state.selected(); }
    // Gives the focus to the list that shows the selected mapping, as after saving it.
    void focusSelectedMapping();
    // The composer saved this row: it is selected and given the focus where it is shown, or, when it belongs to
    // another card than the one open, the card stays and says where it went, with the focus on its Show button.
    void showSaved(const QUuid& id);

    MappingsPageState& state() { return m_state; }
    // Runs a pending refresh now (the benchmark; the event loop does it otherwise).
    void refreshNow() { m_refresh.flush(); }
    MappingListPane* listPane() const { return m_listPane; }
    MappingDetailPane* detailPane() const { return m_detailPane; }
    MappingCardGrid* cardGrid() const { return m_grid; }
    // The dialogs open now, if any.
    WorkspacePicker* picker() const { return m_picker; }
    QMessageBox* confirmation() const { return m_confirmation; }

signals:
    void selectedMappingChanged(std::optional<QUuid> id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void openPicker();
    // `question` is the box's main text; its window title is the action alone, which a window manager does not cut.
    void confirm(const QString& question, const QString& message, const QString& action,
                 std::function<void()> confirmed);

    ProductPermissions& m_permissions;
    MappingsPageState m_state;
    CoalescedRefresh<> m_refresh{[this](auto) { refresh(); }};

    QWidget* m_pageHeader;
    QWidget* m_scopeHeader;
    WorkspaceAppIcon* m_scopeIcon;
    ProductLabel* m_scopeTitle;
    ProductLabel* m_scopeCounts;
    QPushButton* m_installPresets;
    QPushButton* m_scopeAdd;
    QLineEdit* m_search;
    SymbolButton* m_clearSearch;
    SegmentedControl* m_layoutPicker;
    QStackedWidget* m_main;
    MappingCardGrid* m_grid;
    QWidget* m_gridArea;
    QWidget* m_empty;
    ProductLabel* m_emptyTitle;
    QPushButton* m_emptyCreate;
    QSplitter* m_split;
    MappingListPane* m_listPane;
    MappingDetailPane* m_detailPane;
    ProductLabel* m_feedback;
    QWidget* m_savedElsewhere;
    ProductLabel* m_savedElsewhereText;
    QPushButton* m_showSaved;
    ProductLabel* m_error;
    QPointer<WorkspacePicker> m_picker;
    QPointer<QMessageBox> m_confirmation;
};
