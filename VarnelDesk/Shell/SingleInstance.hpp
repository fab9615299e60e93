#pragma once

#include "Platform/Xdg/LaunchActivation.hpp"

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;

// One running Quorvel per user. The start that takes the lock in the user's runtime folder (private to the user) is
// the one instance and listens on a socket beside it, answering only processes of the same user; a later start asks it
// over the socket to bring its main window forward, passing on what its launcher handed it, and ends. Only the lock
// decides: the kernel lets one process hold it and drops it with the process, so two starts at once never both run and
// a crash leaves nothing in the way of the next start. Main thread.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Start {
        first,     // this start holds the lock and listens
        forwarded, // the running one was asked to come forward
        unanswered // another start holds the lock but never answered
    };

    // `folder` holds the lock and the socket; by default the user's runtime folder. Empty: there is none of this
    // user's own, and this start runs without looking for another.
    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The user's runtime folder when it is private to the user, else a private one of theirs in the temporary folder;
    // empty when neither can be had.
    static QString defaultFolder();
    QString socketPath() const;

    static constexpr std::chrono::milliseconds defaultWait = std::chrono::seconds(10);

    // Takes the lock, or asks its holder to come forward under `launch`. The holder may still be starting (not
    // listening yet) or quitting: the request is repeated for up to `wait`, and the lock is taken if the holder ends
    // meanwhile. Blocks; call before the event loop.
    Start start(const LaunchActivation& launch, std::chrono::milliseconds wait = defaultWait);
    Start start(std::chrono::milliseconds wait = defaultWait) { return start(LaunchActivation(), wait); }

    // The two steps of a first start, apart for tests that play a slow one: the lock, then the socket.
    bool claim();
    // Listens, in place of any socket an instance that crashed left behind. False when the socket cannot be made
    // (this instance then runs on, but a later start cannot bring it forward).
    bool listen();

signals:
    // Another start asked this instance to bring its main window forward, under what its launcher handed it.
    void reopenRequested(const LaunchActivation& launch);

private:
    bool sendReopen(const LaunchActivation& launch) const;
    void acceptConnections();

    QString m_folder;
    int m_lock = -1;
    bool m_foreignLock = false;
    QLocalServer* m_server = nullptr;
};
