#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class KeyValueStore;

// A keyboard of the desktop's RemoteDesktop portal (org.freedesktop.portal.RemoteDesktop), which Wayland desktops
// offer where a client may not type into other applications itself. The desktop asks the user once for each session
// it opens; where the portal can keep that consent (interface version 2 and later) the restore token it hands back
// is kept in the user defaults and offered again, so the next start asks nothing. The token is never logged or shown.
//
// The consent is asked for only by requestKeyboard(), which the user's own action or the start of the program calls:
// never a key that finds no session. State and keys on any thread; requestKeyboard() and the signals on the main one.
class PortalRemoteDesktop final : public QObject {
    Q_OBJECT

public:
    enum class State {
        checking,    // the portal has not answered yet
        unavailable, // no portal, or one without a keyboard
        off,         // nothing asked yet, or the session ended
        asking,      // the desktop is asking the user
        on,          // keys can be sent
        refused,     // the user said no
    };

    // Under this key of the user defaults the portal's restore token is kept.
    static inline const QString restoreTokenKey = QStringLiteral("RemoteDesktopRestoreToken");

    // Over `bus` (the session bus), keeping the restore token in `defaults` (none: nothing is kept).
    explicit PortalRemoteDesktop(const QDBusConnection& bus, KeyValueStore* defaults, QObject* parent = nullptr);
    ~PortalRemoteDesktop() override;

    State state() const { return m_state; }
    // The portal's interface version, 0 before it answered or where there is none.
    int version() const { return m_version; }
    // Whether the desktop keeps the consent from one start to the next.
    bool keepsConsent() const { return m_version >= 2; }

    // Asks the desktop for a keyboard session unless one is open or being asked for. Main thread.
    void requestKeyboard();
    // Presses or releases the key at this evdev code; false when no session is open or the portal refused it.
    // Blocks for the portal's answer, so not on this object's thread; for a client that waits on each key (the
    // benchmarks' direct client). Any other thread.
    bool sendKey(quint32 evdevCode, bool pressed);
    // Presses (true) or releases the keys at these evdev codes in order, each once the portal answered the one before,
    // after those of earlier calls, without waiting for any answer; a call's keys stop at the first the portal
    // refuses. False when no session is open. Any thread: the keys go out from this object's thread.
    bool postKeys(const std::vector<std::pair<quint32, bool>>& keys);
    // The open session's object path; empty when none is open. Any thread.
    QString sessionHandle() const;
    // Ends the session. Main thread.
    void close();

signals:
    // state() or version() changed.
    void stateChanged();

private slots:
    void onResponse(uint response, const QVariantMap& results);
    void onSessionClosed();

private:
    enum class Step { none, create, select, start };
    void setState(State state);
    void readVersion();
    bool send(const QString& session, int evdevCode, bool pressed);
    bool makeKeyboard(const QString& session);
    void queueKeys(const std::vector<std::pair<quint32, bool>>& keys);
    void primeKeyboard();
    void sendNextKey();
    void callPortal(Step step, const QString& method, const QVariantList& arguments);
    void fail(State state);
    QString requestPath(const QString& token) const;
    QString nextToken();

    QDBusConnection m_bus;
    KeyValueStore* m_defaults;
    std::atomic<State> m_state{State::checking};
    std::atomic<int> m_version{0};
    std::atomic<bool> m_primed{false}; // the session's keyboard has been made
    bool m_wanted = false;             // asked for before the portal answered
    Step m_step = Step::none;
    QString m_requestPath;
    int m_tokens = 0;
    mutable std::mutex m_mutex; // guards the session handle
    QString m_session;
    struct PostedKey {
        quint32 evdevCode;
        bool pressed;
        bool lastOfCall = false;
        bool primes = false; // the tap that makes the session's keyboard
    };
    std::deque<PostedKey> m_posted; // this object's thread only
    bool m_keyUnanswered = false;
};
