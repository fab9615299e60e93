#pragma once

#include "Platform/Backend/WindowTracker.hpp"

#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <vector>

// KWin's windows through scripts loaded over D-Bus (org.kde.kwin.Scripting): one that stays loaded and calls back on
// our own bus name with the whole window list whenever a window comes, goes, is activated or minimised, and one per
// request that activates, minimises or restores a window. Reading answers the last list KWin sent, from any thread;
// the rest on the main thread, where the callbacks arrive. Any client of the session bus can call an exported
// object, so the callback takes lists from KWin's own connection alone.
class KWinWindows final : public QObject, public WindowTracker, protected QDBusContext {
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

    // KWin's window ids (UUIDs) by the numbers handed out for them: kept for the windows of the last list alone, a
    // number never handed out twice, so a stale one finds no window rather than another.
    class WindowNumbers {
    public:
        // The numbers of `ids`, in order: the same as before for an id seen before, a new one for a new id.
        std::vector<quint64> assign(const QStringList& ids);
        QString idOf(quint64 number) const { return m_ids.value(number); }
        qsizetype size() const { return m_ids.size(); }

    private:
        QHash<QString, quint64> m_numbers;
        QHash<quint64, QString> m_ids;
        quint64 m_last = 0;
    };

    // `text` as a JavaScript string literal that reads back as `text` (JSON, with the line separators escaped).
    static QByteArray scriptString(const QString& text);

public slots:
    // Called by the watching script: the window list as JSON. Refused to any other caller on the bus.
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
    QString m_kwinConnection;                            // KWin's unique name on the bus, from its answer to our load
    WindowNumbers m_numbers;
    quint64 m_scripts = 0;
};
