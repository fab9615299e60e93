// A media player of the suite's own, standing in for Spotify on a test's private bus. It owns
// org.mpris.MediaPlayer2.spotify (or waits in the queue for it), answers the MPRIS player interface, and logs every
// call and every volume written, one line each: "<CLOCK_BOOTTIME nanoseconds> <call> [<value>]".
//
//   fake_mpris_player --address <bus> --log <file> [--volume 0.6] [--status Paused] [--ignore-volume]
//                     [--quit-after-writes N] [--quit-after-open] [--queue] [--plays-other]

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QFile>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>
#include <ctime>

namespace {

qint64 bootNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

class FakePlayer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(QVariantMap Metadata READ metadata)

public:
    struct Behaviour {
        double volume = 1.0;
        QString status = QStringLiteral("Paused");
        bool ignoresVolume = false;
        int quitAfterWrites = 0; // 0: never
        bool quitsAfterOpen = false;
        bool playsOther = false;
    };

    FakePlayer(const QString& logPath, Behaviour behaviour)
        : m_log(logPath), m_behaviour(behaviour), m_volume(behaviour.volume), m_status(behaviour.status) {
        m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }

    void log(const QString& call, const QString& value = {}) {
        const QString line = QString::number(bootNanoseconds()) + u' ' + call + (value.isEmpty() ? "" : " " + value);
        m_log.write(line.toUtf8() + '\n');
        m_log.flush();
    }

    QString playbackStatus() const { return m_status; }
    double volume() const { return m_volume; }
    QVariantMap metadata() const { return m_metadata; }

    void setVolume(double volume) {
        log(QStringLiteral("Volume"), QString::number(volume, 'g', 17));
        if (!m_behaviour.ignoresVolume)
            m_volume = volume;
        if (++m_writes == m_behaviour.quitAfterWrites) {
            log(QStringLiteral("quit"));
            // After this write's answer has gone out.
            QTimer::singleShot(20, qApp, &QCoreApplication::quit);
        }
    }

public slots:
    void Play() {
        log(QStringLiteral("Play"));
        m_status = QStringLiteral("Playing");
    }
    void Pause() {
        log(QStringLiteral("Pause"));
        m_status = QStringLiteral("Paused");
    }
    void OpenUri(const QString& uri) {
        log(QStringLiteral("OpenUri"), uri);
        if (m_behaviour.quitsAfterOpen) {
            log(QStringLiteral("quit"));
            // After this call's answer has gone out, before the content would start.
            QTimer::singleShot(20, qApp, &QCoreApplication::quit);
            return;
        }
        // Spotify takes a moment to start the content, and names the track by an object path.
        QTimer::singleShot(150, this, [this, uri] {
            const QString id = m_behaviour.playsOther ? QStringLiteral("0000000000000000000000") : uri.section(u':', 2);
            m_metadata = {{QStringLiteral("mpris:trackid"),
                           QVariant::fromValue(QDBusObjectPath(QStringLiteral("/com/spotify/track/") + id))}};
            m_status = QStringLiteral("Playing");
        });
    }

private:
    QFile m_log;
    Behaviour m_behaviour;
    double m_volume;
    QString m_status;
    QVariantMap m_metadata;
    int m_writes = 0;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("The bus."), QStringLiteral("address"));
    const QCommandLineOption logFile(QStringLiteral("log"), QStringLiteral("The log file."), QStringLiteral("file"));
    const QCommandLineOption volume(QStringLiteral("volume"), QStringLiteral("The volume."),
                                    QStringLiteral("fraction"));
    const QCommandLineOption status(QStringLiteral("status"), QStringLiteral("The playback status."),
                                    QStringLiteral("status"));
    const QCommandLineOption ignoreVolume(QStringLiteral("ignore-volume"), QStringLiteral("Keep the volume."));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after-writes"), QStringLiteral("Quit after N writes."),
                                       QStringLiteral("count"));
    const QCommandLineOption quitAfterOpen(QStringLiteral("quit-after-open"), QStringLiteral("Quit once opening."));
    const QCommandLineOption queue(QStringLiteral("queue"), QStringLiteral("Wait in the queue for the name."));
    const QCommandLineOption playsOther(QStringLiteral("plays-other"), QStringLiteral("Play another track."));
    parser.addOptions({address, logFile, volume, status, ignoreVolume, quitAfter, quitAfterOpen, queue, playsOther});
    parser.process(app);

    FakePlayer::Behaviour behaviour;
    if (parser.isSet(volume))
        behaviour.volume = parser.value(volume).toDouble();
    if (parser.isSet(status))
        behaviour.status = parser.value(status);
    behaviour.ignoresVolume = parser.isSet(ignoreVolume);
    behaviour.quitAfterWrites = parser.value(quitAfter).toInt();
    behaviour.quitsAfterOpen = parser.isSet(quitAfterOpen);
    behaviour.playsOther = parser.isSet(playsOther);

    QDBusConnection bus = QDBusConnection::connectToBus(parser.value(address), QStringLiteral("player"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "cannot connect to %s\n", qPrintable(parser.value(address)));
        return 1;
    }
    FakePlayer player(parser.value(logFile), behaviour);
    bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player,
                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    const QString name = QStringLiteral("org.mpris.MediaPlayer2.spotify");
    QObject::connect(bus.interface(), &QDBusConnectionInterface::serviceRegistered, &player,
                     [&player, name](const QString& registered) {
                         if (registered == name)
                             player.log(QStringLiteral("owner"));
                     });
    const auto reply = bus.interface()->registerService(
        name, parser.isSet(queue) ? QDBusConnectionInterface::QueueService : QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() == QDBusConnectionInterface::ServiceNotRegistered) {
        std::fprintf(stderr, "cannot have %s\n", qPrintable(name));
        return 1;
    }
    player.log(reply.value() == QDBusConnectionInterface::ServiceQueued ? QStringLiteral("queued")
                                                                        : QStringLiteral("owner"));
    return app.exec();
}

#include "FakeMprisPlayer.moc"
