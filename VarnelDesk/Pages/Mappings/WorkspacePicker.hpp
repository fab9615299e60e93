#pragma once

#include "Pages/Mappings/State/WorkspacePickerState.hpp"

#include <QDialog>

class ProductLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The "Add Application" sheet: a window-modal dialog that finds the installed applications (the search ends when it
// closes), lists those without a card in two sections, previews a standard preset and hands the choice to the page.
// It deletes itself when closed.
class WorkspacePicker final : public QDialog {
    Q_OBJECT

public:
    WorkspacePicker(QSet<QString> visibleIDs, VarnelSettings settings, WorkspacePickerState::Add add,
                    std::function<void()> addGeneral, QWidget* parent);

    WorkspacePickerState& state() { return m_state; }
    // Starts looking for installed applications (from the next event-loop turn).
    void startDiscovery(QStringList roots = AppDiscovery::searchRoots());

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildList();

    WorkspacePickerState m_state;
    WorkspacePickerState::Add m_add;
    std::function<void()> m_addGeneral;
    QLineEdit* m_search;
    QStackedWidget* m_body;
    QListWidget* m_list;
    ProductLabel* m_empty;
    QWidget* m_preview;
    QVBoxLayout* m_previewRows;
    ProductLabel* m_error;
    QPushButton* m_addEmpty;
    QPushButton* m_addPresets;
    QList<AutomationApp> m_listed;
};
