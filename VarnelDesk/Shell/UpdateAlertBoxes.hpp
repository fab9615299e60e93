#pragma once

#include "Shell/State/SoftwareUpdates.hpp"

#include <QMessageBox>
#include <QPointer>

#include <functional>

class QWidget;

// The update alerts as message boxes: window-modal over the main window when it is open, opened without a nested
// event loop and deleted when answered. A second alert replaces one still standing.
class UpdateAlertBoxes final : public UpdateAlerts {
public:
    // The window the alerts stand over, read at each alert; null gives a free-standing box.
    explicit UpdateAlertBoxes(std::function<QWidget*()> parentWindow);
    ~UpdateAlertBoxes() override;

    void showNotice(const QString& message, const QString& informative) override;
    void askToInstall(const QString& message, const QString& informative,
                      std::function<void(bool install)> answer) override;

    QMessageBox* current() const { return m_box; }

private:
    QMessageBox* makeBox(const QString& message, const QString& informative);

    std::function<QWidget*()> m_parentWindow;
    QPointer<QMessageBox> m_box;
};
