#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <optional>

// An X server of the test's own with two 1920×1080 monitors side by side (one screen of 3840×1080 split by RandR
// monitors, which Qt and LibreOffice's X11 toolkit both see as two displays) under openbox, for as long as it lives.
class TwoMonitorDisplay {
public:
    // Why it cannot be had here, if it cannot.
    static std::optional<QString> missing();

    TwoMonitorDisplay();
    ~TwoMonitorDisplay();
    TwoMonitorDisplay(const TwoMonitorDisplay&) = delete;
    TwoMonitorDisplay& operator=(const TwoMonitorDisplay&) = delete;

    // Starts the server, its monitors and the window manager; false with the reason in error() when that fails.
    bool start();
    const QString& error() const { return m_error; }
    // As DISPLAY names it (":12").
    QByteArray name() const { return m_name; }

private:
    bool run(const QString& program, const QStringList& arguments);

    QProcess m_server;
    QProcess m_manager;
    QByteArray m_name;
    QString m_error;
};
