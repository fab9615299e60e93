#pragma once

#include "Platform/Gui/DesktopWindows.hpp"

#include <QHash>
#include <QObject>
#include <QTemporaryDir>

#include <memory>
#include <mutex>

// KWin's windows through scripts loaded over D-Bus (org.kde.kwin.Scripting): one that stays loaded and calls back on
// our own bus name with the whole window list whenever a window comes, goes, is activated or minimised, and one per
// request that activates, minimises or restores a window. Reading answers the last list KWin sent, from any thread;
// the rest on the main thread, where the callbacks arrive.
class KWinWindows final : public QObject, public DesktopWindows {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quorvel.KWinWindows")

public:
    KWinWindows(); // main thread, with the session bus
    ~KWinWindows() override;

    // Whether the watching script runs and has reported once.
    bool isWatching();

    std::optional<std::vector<DesktopWindow>> windows() override;
    bool activate(const DesktopWindow& window) override;
    bool minimize(const DesktopWindow& window) override;
    bool restore(const DesktopWindow& window) override;
    std::optional<QString> activationUnavailableReason() override;
    std::optional<std::vector<DesktopWindow>> stack() override;

public slots:
    // Called by the watching script: the window list as JSON.
    Q_SCRIPTABLE void report(const QString& windows);

private:
    // Loads and runs a script; its plugin name, or nothing when KWin refused.
    std::optional<QString> runScript(const QByteArray& source, const QString& name);
    bool runOnWindow(const DesktopWindow& window, const QByteArray& action);

    QTemporaryDir m_folder;
    QString m_watcher;
    std::mutex m_mutex;
    std::optional<std::vector<DesktopWindow>> m_windows; // the focused first
    std::optional<std::vector<DesktopWindow>> m_stack;   // front to back
    QHash<QString, quint64> m_numbers; // KWin's window ids (UUIDs) by the numbers we hand out
    QHash<quint64, QString> m_ids;
    quint64 m_scripts = 0;
};
