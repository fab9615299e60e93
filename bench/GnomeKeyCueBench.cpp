// A whole key cue on a headless GNOME Shell of the benchmark's own: from the OSC cue Quorvel receives to the key the
// application in front receives, beside the direct portal client's key to the same application in the same session.
// Quorvel runs as it does on GNOME (the GNOME tests' host: its window, its backends, its engine); the target is the
// tests' GTK 3 key probe, native on Wayland, which tells when each key came in on the monotonic clock. The goal is at
// most 2× the direct client. The consent dialogs are answered over the accessibility bus as a user would.
// A show's cues come apart, and a portal that was idle passes a key on more slowly than one sent right behind
// another, so both are paced alike: each key, a cue's or the direct client's, goes a set pause after the probe
// received the one before. The direct client's keys back to back are timed too, to show what the pause costs.
#include "BenchSupport.hpp"

#include "Platform/Portal/PortalRemoteDesktop.hpp"
#include "gnome/GnomeSession.hpp"
#include "gnome/ProbeFiles.hpp"
#include "support/FakeKeyValueStore.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QString probeID = QStringLiteral("org.quorvel.KeyProbe");

bool waitUntil(const std::function<bool()>& ready, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The session: Quorvel, the probe, and the direct client's keyboard.
struct Stage {
    QString log;
    QProcess host, probe, answerer;
    QString hostSaid;
    FakeKeyValueStore defaults;
    std::unique_ptr<PortalRemoteDesktop> direct;

    ~Stage() {
        for (QProcess* process : {&host, &probe, &answerer}) {
            process->kill();
            process->waitForFinished();
        }
    }

    void answerConsent() {
        answerer.kill();
        answerer.waitForFinished();
        answerer.start(QString::fromLatin1(GnomeSession::python),
                       {ProbeFiles::path(QStringLiteral("answer_consent.py")), QStringLiteral("allow")});
    }

    // The next "NAME at MS" line from the host after `from`.
    std::optional<double> hostTime(const QString& name, qsizetype& from) {
        hostSaid += QString::fromUtf8(host.readAllStandardOutput());
        const qsizetype found = hostSaid.indexOf(name + QStringLiteral(" at "), from);
        const qsizetype end = found < 0 ? -1 : hostSaid.indexOf(u'\n', found);
        if (end < 0)
            return std::nullopt;
        from = end;
        return hostSaid.mid(found + name.size() + 4, end - found - name.size() - 4).toDouble();
    }
    // The record of the cue before, whole.
    bool recordWritten() { return hostLine(QStringLiteral("cue\t")) && hostSaid.endsWith(u'\n'); }
    bool hostLine(const QString& start) {
        hostSaid += QString::fromUtf8(host.readAllStandardOutput());
        return hostSaid.startsWith(start) || hostSaid.contains(u'\n' + start);
    }

    QStringList presses() const {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n').filter(QStringLiteral("pressed at "));
    }
    // When the probe received its last key.
    double lastPress() const { return presses().constLast().mid(11).toDouble(); }
    // When the probe received the key after the `count` it had.
    std::optional<double> nextPress(qsizetype count) {
        QStringList seen;
        if (!waitUntil([&] { return (seen = presses()).size() > count; }, 10000))
            return std::nullopt;
        return seen[count].mid(11).toDouble();
    }

    std::optional<QString> prepare(const QString& folder) {
        if (!GnomeSession::turnOnAccessibility())
            return QStringLiteral("the accessibility bus could not be turned on");
        log = QDir(folder).filePath(QStringLiteral("probe.log"));
        QDir().mkpath(QDir(folder).filePath(QStringLiteral("data/applications")));
        QFile entry(QDir(folder).filePath(QStringLiteral("data/applications/") + probeID + QStringLiteral(".desktop")));
        if (!entry.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the probe's entry");
        entry.write("[Desktop Entry]\nType=Application\nName=Key Probe\nExec=/usr/bin/python3 " +
                    QFile::encodeName(ProbeFiles::path(QStringLiteral("key_probe.py"))) + " " + QFile::encodeName(log) +
                    " Probe\n");
        entry.close();
        qputenv("XDG_DATA_HOME", QFile::encodeName(QDir(folder).filePath(QStringLiteral("data"))));
        qputenv("GDK_BACKEND", "wayland");

        direct = std::make_unique<PortalRemoteDesktop>(QDBusConnection::sessionBus(), &defaults);
        using State = PortalRemoteDesktop::State;
        waitUntil([&] { return direct->state() != State::checking; }, 20000);
        direct->requestKeyboard();
        answerConsent();
        if (!waitUntil([&] { return direct->state() == State::on; }, 60000))
            return QStringLiteral("the desktop gave the direct client no keyboard");

        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        host.setProcessEnvironment(environment);
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(QStringLiteral(QUORVEL_GNOME_TESTS), {QStringLiteral("--quorvel-host")});
        if (!waitUntil([&] { return hostLine(QStringLiteral("ready")); }, 30000))
            return QStringLiteral("Quorvel did not start");
        host.write("keys\n");
        answerConsent();
        if (!waitUntil([&] { return hostLine(QStringLiteral("keys on")); }, 60000))
            return QStringLiteral("the desktop gave Quorvel no keyboard");

        // In front after Quorvel's window, as the application a show sends keys to.
        probe.start(QString::fromLatin1(GnomeSession::python),
                    {ProbeFiles::path(QStringLiteral("key_probe.py")), log, "Probe"});
        const auto focused = [&] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("focus");
        };
        if (!waitUntil(focused, 30000))
            return QStringLiteral("the probe did not take the focus");
        // The first cue maps the action and opens the portal session's keyboard.
        const qsizetype before = presses().size();
        host.write("key " + probeID.toUtf8() + " 0\n");
        if (!nextPress(before))
            return QStringLiteral("the first key cue reached no application");
        if (!waitUntil([&] { return recordWritten(); }, 10000))
            return QStringLiteral("the first key cue left no record");
        hostSaid.clear();
        return std::nullopt;
    }
};

Stage* stage = nullptr;

// The pauses of one benchmark's keys, from the probe's receipt of the key before to the timed start of the next.
class Pacing {
public:
    explicit Pacing(double pauseMilliseconds) : pause(pauseMilliseconds) {}

    // Once the pause after the probe's last key is over.
    void waitForThePause() {
        previous = stage->lastPress();
        waitUntil([&] { return ProbeFiles::monotonicMilliseconds() >= previous + pause; }, 10000);
    }
    // The key, timed from `sent`, went after the pause kept.
    void sentAt(double sent) { kept += sent - previous; }
    // The mean pause kept, as the benchmark's "paused_ms".
    void report(benchmark::State& state) const {
        state.counters["paused_ms"] = benchmark::Counter(kept, benchmark::Counter::kAvgIterations);
    }

private:
    double pause;
    double previous = 0;
    double kept = 0;
};

// From the cue Quorvel sent itself over OSC to the key the probe received; the pause before each is the argument.
void BM_KeyCue(benchmark::State& state) {
    Pacing pacing(double(state.range(0)));
    qsizetype from = 0;
    for (auto _ : state) {
        pacing.waitForThePause();
        const qsizetype count = stage->presses().size();
        stage->host.write("key " + probeID.toUtf8() + " 0\n");
        std::optional<double> sent;
        waitUntil([&] { return (sent = stage->hostTime(QStringLiteral("sent"), from)).has_value(); }, 10000);
        const auto pressed = stage->nextPress(count);
        if (!sent || !pressed) {
            state.SkipWithError("a cue reached no key");
            return;
        }
        pacing.sentAt(*sent);
        state.SetIterationTime((*pressed - *sent) / 1e3);
        // One at a time, as a show sends them: the next once this record is written.
        waitUntil([] { return stage->recordWritten(); }, 10000);
        stage->hostSaid.clear();
        from = 0;
    }
    pacing.report(state);
}

// The direct client: the portal's calls for the same key, made by hand, to the probe's receipt; paced as the cues are,
// and with a pause of 0 back to back.
void BM_DirectPortalClientKey(benchmark::State& state) {
    constexpr int keyA = 30; // evdev
    auto bus = QDBusConnection::sessionBus();
    Pacing pacing(double(state.range(0)));
    for (auto _ : state) {
        pacing.waitForThePause();
        const qsizetype count = stage->presses().size();
        const double sent = ProbeFiles::monotonicMilliseconds();
        for (const uint pressed : {1u, 0u}) {
            auto call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.RemoteDesktop"), QStringLiteral("NotifyKeyboardKeycode"));
            call.setArguments({QDBusObjectPath(stage->direct->sessionHandle()), QVariantMap(), keyA, pressed});
            bus.call(call);
        }
        const auto pressed = stage->nextPress(count);
        if (!pressed) {
            state.SkipWithError("the direct client's key reached no application");
            return;
        }
        pacing.sentAt(sent);
        state.SetIterationTime((*pressed - sent) / 1e3);
    }
    pacing.report(state);
}

// Pauses in milliseconds: about what the cues' own loop left between keys, and cues a quarter second apart.
void pauses(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("pause_ms")->Arg(15)->Arg(250)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
}
BENCHMARK(BM_KeyCue)->Apply(pauses);
BENCHMARK(BM_DirectPortalClientKey)->Apply(pauses)->Arg(0);

} // namespace

int main(int argc, char** argv) {
    GnomeSession session;
    const auto started = session.start();
    std::unique_ptr<Stage> made;
    return runBenchmarks(argc, argv, [&] {
        auto failure = started ? started : session.waitUntilReady();
        if (!failure) {
            made = std::make_unique<Stage>();
            stage = made.get();
            failure = made->prepare(session.root());
        }
        if (failure) {
            std::fprintf(stderr, "bench_GnomeKeyCue: %s\n", qPrintable(*failure));
            return 1;
        }
        return 0;
    });
}
