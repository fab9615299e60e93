#pragma once

#include "Platform/Backend/DesktopSwitches.hpp"

#include <QObject>
#include <QString>

// KWin's virtual desktop manager on the session bus (org.kde.KWin /VirtualDesktopManager): its currentChanged signal,
// which KWin sends once for each desktop it switches to. Main thread.
class KWinDesktopSwitches final : public QObject, public DesktopSwitches {
    Q_OBJECT

public:
    KWinDesktopSwitches();
    ~KWinDesktopSwitches() override;

    // Whether the bus took the subscription.
    bool isListening() const { return m_listening; }

private slots:
    void currentChanged(const QString& desktop);

private:
    bool m_listening = false;
};
