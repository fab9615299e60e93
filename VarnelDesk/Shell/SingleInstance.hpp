#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running Quorvel per user: the first start listens on a socket in the user's runtime folder (private to the
// user); a later start finds it, asks it to bring its main window forward and exits. Main thread.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // The socket's name; a path in the user's runtime folder.
    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();

    // True when another instance answered and was asked to come forward. Blocks briefly; call before the event loop.
    bool forwardToRunning();
    // Starts listening; false when the socket could not be made (the application then runs without it).
    bool listen();

signals:
    // Another start asked this instance to bring its main window forward.
    void reopenRequested();

private:
    void acceptConnections();

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};
