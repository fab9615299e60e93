// From a datagram to its effect, per kind of cue, beside the least program that does the same: a thread that receives
// the same datagram on a port of its own and does the effect directly with everything it needs found beforehand (one
// XTest press, one posix_spawn, one D-Bus call, one AT-SPI DoAction). Both run in this process, one sample each in
// turn, against the same real X server (under openbox when none manages it), the same private session and
// accessibility buses (tests/atspi/PrivateBus.hpp) and the same effects: a Qt application of this binary's own that
// records its keys and menu items, a desktop opener and a script that record what they were given, and the test
// suite's MPRIS player standing in for Spotify. Each effect writes one line to a pipe that a thread here timestamps
// as it arrives. Run it under xvfb-run -a.
//
// Time is from just before sendto() to the effect's line, in milliseconds; each counter is the median of the samples.
// For the wait, a sequence of a key, a 1.0 s wait and another key, it is the gap between the two keys' arrivals.

#include "atspi/PrivateBus.hpp"
#include "x11/TestWindowManager.hpp"

#include "Engine/VarnelModel.hpp"
#include "Executors/MenuReader.hpp"
#include "Executors/SpotifyFadeController.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Applications.hpp"
#include "Platform/Gui/GuiPlatform.hpp"
#include "Platform/Keys/KeyCodeTable.hpp"
#include "Platform/Media/Mpris.hpp"
#include "Platform/Platform.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Runtime/SerialQueue.hpp"

#include "support/FakeKeyValueStore.hpp"
#include "support/LoopbackSocket.hpp"
#include "support/OSCBytes.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

// posix_spawn() takes the environment as an argument. Passing this one lets children see the
// variables set with qputenv() before they start, such as PATH and the bus address.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// Given as the first argument, with the pipe's path as the second, it makes this same binary run
// as the target application instead of the benchmarks.
constexpr const char* targetFlag = "--effects-target";
const QString targetID = QStringLiteral("org.quorvel.EffectsTarget");
// Used both in the window's WM_CLASS and as StartupWMClass in the desktop entry. The two must
// agree for the window to be matched to the entry.
const QByteArray targetClass = "QuorvelEffects";
// A number from the program's own key table, not an X keycode. The rig translates it through
// KeyCodeTable for the direct path.
constexpr quint16 shortcutKey = 1; // S
const QString webA = QStringLiteral("https://example.org/a");

// Sends and arrivals are both stamped with this clock, so they can be subtracted. The direct wait
// also sleeps against it, which is why its deadline can be built from this value.
std::chrono::nanoseconds bootNow() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

double milliseconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Takes a copy because it sorts. An even count averages the two middle values: 1, 2, 3 and 10 give
// 2.5. No samples give 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// ---- The application the cues act on ----

void announce(int pipe, const QByteArray& line) {
    // A single write() of a line this short goes into a pipe whole, so lines from several
    // processes cannot be interleaved. The result is deliberately dropped: a lost line shows up as
    // a timeout in take().
    [[maybe_unused]] const auto written = ::write(pipe, line.constData(), std::size_t(line.size()));
}

// Fills the target's window and reports key presses. The strong focus policy lets it hold the
// keyboard focus that runTarget() gives it.
class KeyArea : public QWidget {
public:
    explicit KeyArea(int pipe) : m_pipe(pipe) { setFocusPolicy(Qt::StrongFocus); }

protected:
    // Accepting ShortcutOverride tells Qt that the widget wants the key itself, so it arrives as
    // an ordinary key press and is not consumed as a shortcut.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // A key held down repeats. Skipping the repeats keeps it at one line per press, which the
        // gap measurement relies on when it takes two "key" lines in a row.
        if (!event->isAutoRepeat())
            announce(m_pipe, "key\n");
    }

private:
    int m_pipe;
};

// A window with File ▸ Save that says "key" for each key pressed in it and "menu" for each Save.
int runTarget(int argc, char** argv) {
    // Must be set before the QApplication exists. The window has to be a real X11 one to receive
    // XTest keys and to carry WM_CLASS.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    // Ends at once without unwinding the event loop, so the rig's waitpid() after its SIGTERM
    // returns promptly.
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    // Opening a FIFO for writing blocks until it has a reader. EffectLog already holds it open
    // when the rig starts this process, so the call returns straight away.
    const int pipe = ::open(argv[2], O_WRONLY | O_CLOEXEC);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Effects target"));
    window.setGeometry(200, 150, 420, 280);
    auto* area = new KeyArea(pipe);
    window.setCentralWidget(area);
    auto* save = window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Save"));
    QObject::connect(save, &QAction::triggered, [pipe] { announce(pipe, "menu\n"); });
    window.menuBar()->addMenu(QStringLiteral("&Edit"))->addAction(QStringLiteral("Copy"));
    // Forces the native window into existence before show(), so WM_CLASS is in place by the time
    // the window manager sees the window appear.
    window.winId();
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    // WM_CLASS holds two zero-terminated strings, instance then class: 14 characters and a zero,
    // twice, make 30 bytes. The length is passed explicitly because the value contains zeros.
    const QByteArray label = targetClass.toLower() + '\0' + targetClass + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, uint32_t(label.size()), label.constData());
    window.show();
    area->setFocus();
    // Ends the target after 30 minutes, should the benchmark process be gone without having
    // stopped it.
    QTimer::singleShot(30 * 60'000, &app, &QCoreApplication::quit);
    return app.exec();
}

// ---- What the effects say ----

// Every line written to the effects pipe, stamped as it arrives.
class EffectLog {
public:
    // The text comes without its newline, and the time is on the clock of bootNow().
    struct Line {
        QByteArray text;
        std::chrono::nanoseconds at;
    };

    explicit EffectLog(QByteArray path) : m_path(std::move(path)) {
        ::mkfifo(m_path.constData(), 0600);
        // Read and write, so it never sees an end when a writer closes.
        m_descriptor = ::open(m_path.constData(), O_RDWR | O_CLOEXEC);
        // Started in the body, not in the initializer list: the thread uses the mutex and the
        // deque, which are declared after it and exist by now.
        m_reader = std::thread([this] { read(); });
    }
    ~EffectLog() {
        // The reader sits in a blocking read(), so the flag alone would not wake it. The flag is
        // set first, then a bare newline is written to the log's own pipe to make read() return.
        // The descriptor is closed after the join because the thread uses it until then.
        m_stopping = true;
        announce(m_descriptor, "\n");
        m_reader.join();
        ::close(m_descriptor);
    }

    const QByteArray& path() const { return m_path; }

    // Drops what an earlier sample left behind, so a late line is not taken for the next sample's
    // effect.
    void clear() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

    // The first line that starts with `prefix`, taken out; none when it does not come within `limit`. The main
    // thread's events run meanwhile.
    std::optional<Line> take(const QByteArray& prefix, std::chrono::milliseconds limit = 5s) {
        // The deadline is checked after the search, so the queue is looked through at least once
        // however short the limit is.
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                // The text may stand anywhere in the line, and the oldest line that contains it
                // wins.
                const auto found = std::find_if(m_lines.begin(), m_lines.end(),
                                                [&](const Line& line) { return line.text.contains(prefix); });
                if (found != m_lines.end()) {
                    Line line = *found;
                    // Everything before the match goes too. From "menu", "key", "key", taking
                    // "key" leaves one "key", so a second call finds the following press and not
                    // the same one again.
                    m_lines.erase(m_lines.begin(), found + 1);
                    return line;
                }
            }
            if (std::chrono::steady_clock::now() >= until)
                return std::nullopt;
            // The program under test lives on this thread, so its events have to run for its
            // effect to happen. How often this loop polls does not enter the result, since the
            // line already carries its arrival time.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }

private:
    void read() {
        // Keeps an unfinished line from one read() to the next.
        QByteArray pending;
        char buffer[4096];
        while (!m_stopping) {
            const auto count = ::read(m_descriptor, buffer, sizeof buffer);
            // Stamped before the splitting and locking, so neither adds to the measured time.
            // Lines that arrive in one read() share one stamp.
            const auto at = bootNow();
            if (count <= 0)
                continue;
            pending.append(buffer, count);
            // Cuts off complete lines: "key\nmen" yields "key" and keeps "men" until the rest
            // arrives.
            for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
                const QByteArray text = pending.left(end);
                pending.remove(0, end + 1);
                std::lock_guard lock(m_mutex);
                m_lines.push_back({text, at});
            }
        }
    }

    QByteArray m_path;
    int m_descriptor = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_reader;
    std::mutex m_mutex;
    std::deque<Line> m_lines;
};

// Returns the child's process number, or 0 when it could not be started. The first argument must
// be a path, as posix_spawn() does not search PATH. The pointers refer into `arguments`, which
// outlives the call.
pid_t spawn(const QList<QByteArray>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

// ---- The least program: the same effects, done directly ----

// Receives the datagrams sent to its own port and does each effect at once, with what it needs found beforehand.
class DirectEffects {
public:
    // All that the effects need, looked up before the first sample so that no search falls inside
    // the measured time.
    struct Known {
        QByteArray opener;
        QByteArray script;
        std::uint8_t keycode = 0;
        AccessibilityElementRef menuItem;
        QString player; // its unique bus name
    };

    // The port is left at 0, so the kernel picks a free one and getsockname() reads it back. The
    // socket is bound before the thread starts, so a datagram sent right after construction waits
    // in the socket's buffer.
    explicit DirectEffects(Known known) : m_known(std::move(known)) {
        m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~DirectEffects() {
        // The thread blocks in recv(), so it is stopped by a datagram to its own port. The socket
        // may be closed only after the join.
        LoopbackSocket().send(OSCBytes::message("/stop"), m_port);
        m_thread.join();
        ::close(m_socket);
    }

    quint16 port() const { return m_port; }

private:
    void run() {
        // The X and D-Bus connections are opened by this thread for itself, so the direct path
        // does not queue behind the program's traffic.
        xcb_connection_t* x = xcb_connect(nullptr, nullptr);
        const auto session = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                           QStringLiteral("effects-direct"));
        char buffer[1024];
        for (;;) {
            // One byte is kept back for the terminator written below.
            const auto count = ::recv(m_socket, buffer, sizeof buffer - 1, 0);
            if (count <= 0)
                continue;
            // An OSC message begins with its address as a zero-terminated string, so building the
            // byte array stops there: "/fx/keys", its zero padding and the type tags come out as
            // "/fx/keys". This is all the parsing the direct path does.
            buffer[count] = '\0';
            const QByteArray address(buffer);
            if (address == "/stop")
                break;
            if (address == "/fx/keys") {
                press(x);
            } else if (address == "/fx/menu") {
                platform().accessibility().performAction(m_known.menuItem, AccessibilityAction::press);
            } else if (address == "/fx/web") {
                // Waits for the child to exit so no zombie stays behind. The effect is timed by
                // its line in the pipe, so this wait is not part of the sample.
                reap(spawn({m_known.opener, webA.toUtf8()}));
            } else if (address == "/fx/script") {
                reap(spawn({"/bin/sh", "-c", m_known.script}));
            } else if (address == "/fx/spotify") {
                Mpris::call(session, m_known.player, Mpris::playerInterface, QStringLiteral("Play"));
            } else if (address == "/fx/wait") {
                press(x);
                // An absolute deadline taken just after the first press, so time lost before the
                // sleep begins does not lengthen the wait.
                const auto second = bootNow() + 1s;
                // Splits the deadline into whole seconds and the rest: 12.25 s becomes 12 and
                // 250,000,000 ns.
                const timespec at{time_t(std::chrono::duration_cast<std::chrono::seconds>(second).count()),
                                  long((second % 1s).count())};
                clock_nanosleep(CLOCK_BOOTTIME, TIMER_ABSTIME, &at, nullptr);
                press(x);
            }
        }
        xcb_disconnect(x);
        QDBusConnection::disconnectFromBus(QStringLiteral("effects-direct"));
    }

    // Press and release leave in one flush, so the key is never left down between samples. Without
    // the flush the requests could stay in the client's buffer.
    void press(xcb_connection_t* x) const {
        xcb_test_fake_input(x, XCB_KEY_PRESS, m_known.keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(x, XCB_KEY_RELEASE, m_known.keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(x);
    }

    // A process number of 0 means that spawn() failed. Passing it on would make waitpid() wait for
    // any child in the process group, the long-running target and player included.
    static void reap(pid_t pid) {
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }

    Known m_known;
    int m_socket = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

// ---- The rig: the program, its effects and the least program beside it ----

class Rig {
public:
    // How the benchmark functions, which take no argument of the rig's, reach it. It returns a
    // reference so main() can set and clear the pointer; it does not own the rig.
    static Rig*& instance() {
        static Rig* rig = nullptr;
        return rig;
    }

    // The environment is changed first, then the helper processes start, then the platform is
    // installed, so all of them work with the temporary directories.
    Rig() : m_effects(QDir(m_root.path()).filePath(QStringLiteral("effects")).toUtf8()) {
        QDir root(m_root.path());
        root.mkpath(QStringLiteral("data/applications"));
        root.mkpath(QStringLiteral("bin"));
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
        // The temporary directory comes first, so a search for xdg-open finds the recording script
        // and no browser opens.
        qputenv("PATH", root.filePath(QStringLiteral("bin")).toUtf8() + ':' + qgetenv("PATH"));
        const QByteArray fifo = m_effects.path();

        // The desktop's opener and the script: each says what it was given.
        m_opener = root.filePath(QStringLiteral("bin/xdg-open")).toUtf8();
        write(m_opener, "#!/bin/sh\nprintf 'web %s\\n' \"$1\" > '" + fifo + "'\n", true);
        // Used as the source of the program's script action and as the direct path's command, so
        // both run the same shell text.
        m_script = "printf 'script\\n' > '" + fifo + "'";

        write(root.filePath(QStringLiteral("data/applications/") + targetID + QStringLiteral(".desktop")).toUtf8(),
              "[Desktop Entry]\nType=Application\nName=Effects Target\nExec=" +
                  QCoreApplication::applicationFilePath().toUtf8() + ' ' + targetFlag + ' ' + fifo +
                  "\nStartupWMClass=" + targetClass + "\n",
              false);
        m_target = spawn({QCoreApplication::applicationFilePath().toUtf8(), targetFlag, fifo});
        // The player logs into the effects pipe, so its lines are stamped by the same reader as
        // the other effects.
        m_player = spawn(
            {FAKE_MPRIS_PLAYER, "--address", qgetenv("DBUS_SESSION_BUS_ADDRESS"), "--log", fifo, "--status", "Paused"});

        installGuiPlatform();
        // A failure is kept, not thrown: main() prints it and the benchmarks skip themselves with
        // the same text.
        m_ready = prepare();
    }

    ~Rig() {
        // The direct thread goes first because it uses the platform and the menu element. The
        // model stops asynchronously, so events must run until its listener and actions are
        // finished. The helper processes are ended last, when nothing acts on them any more.
        m_direct.reset();
        if (m_model) {
            m_model->stop();
            while (m_model->listener() != VarnelModel::Listener::stopped || m_model->isActionBusy())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        for (const pid_t pid : {m_target, m_player}) {
            // A number of 0 stands for a process that did not start, and kill() with 0 would
            // signal this process's own group.
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }

    // Holds the reason why the rig is unusable; empty means that it is ready. sample() and gaps()
    // may be called only in the latter case, since the model and the direct path may otherwise not
    // exist.
    const std::optional<QString>& failure() const { return m_ready; }

    // One cue of the program and one of the least program, in turn: milliseconds from the send to the effect.
    std::optional<std::pair<double, double>> sample(const QByteArray& address, const QByteArray& effect) {
        const auto program = once(address, effect, m_model->settings().port);
        // Lets the first effect's leftover work finish, so that it does not slow the other side's
        // sample.
        settle();
        const auto direct = once(address, effect, m_direct->port());
        settle();
        // Checked after both have run. A pair is returned only when both effects came, which keeps
        // the two series the same length.
        if (!program || !direct)
            return std::nullopt;
        return std::pair{*program, *direct};
    }

    // The gap between the sequence's two effects around its wait, for the program and the least program.
    std::optional<std::pair<double, double>> gaps() {
        const auto program = gap(m_model->settings().port);
        settle();
        const auto direct = gap(m_direct->port());
        settle();
        if (!program || !direct)
            return std::nullopt;
        return std::pair{*program, *direct};
    }

    // What the desktop needs before keys and menu items can reach the target: it in front.
    bool bringTargetForward() {
        // Answers true only after a snapshot has shown the target in front, not merely after
        // asking for it. The request is repeated about every 100 ms for up to 10 s, as a window
        // may not be ready to be activated at first.
        auto& workspace = platform().applications();
        for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
            const auto now = workspace.snapshot(targetID);
            if (!now.running.empty() && now.frontmost &&
                now.frontmost->processIdentifier() == now.running.front()->processIdentifier())
                return true;
            if (!now.running.empty())
                workspace.activate(now.running.front());
            pump(100ms);
        }
        return false;
    }

private:
    static void write(const QByteArray& path, const QByteArray& text, bool executable) {
        QFile file(QString::fromUtf8(path));
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        if (executable)
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    static void pump(std::chrono::milliseconds duration) {
        const auto until = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Until the program's queues are idle again, and a moment more.
    void settle() {
        // Gives up after 5 s, so stuck work delays the run but does not hang it.
        for (const auto until = std::chrono::steady_clock::now() + 5s;
             std::chrono::steady_clock::now() < until &&
             (m_model->isActionBusy() || m_model->spotify().hasWorker() || SerialQueue::jobsInFlight() > 0);)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        pump(20ms);
    }

    std::optional<double> once(const QByteArray& address, const QByteArray& effect, quint16 port) {
        // The order matters: clearing after the send could discard the very effect being timed,
        // and stamping after it would leave out the cost of sending.
        m_effects.clear();
        const auto sent = bootNow();
        m_sender.send(OSCBytes::message(address), port);
        const auto line = m_effects.take(effect);
        if (!line)
            return std::nullopt;
        return milliseconds(line->at - sent);
    }

    std::optional<double> gap(quint16 port) {
        m_effects.clear();
        m_sender.send(OSCBytes::message("/fx/wait"), port);
        // Both presses write the same line, and the first take() leaves the second one in the
        // queue. The time of sending plays no part. When the first does not come, the second is
        // not waited for.
        const auto first = m_effects.take("key");
        const auto second = first ? m_effects.take("key") : std::nullopt;
        if (!second)
            return std::nullopt;
        return milliseconds(second->at - first->at);
    }

    std::optional<QString> prepare() {
        if (m_target <= 0 || m_player <= 0)
            return QStringLiteral("the target or the player did not start");
        // The player says so once it owns Spotify's name.
        if (!m_effects.take("owner", 20s))
            return QStringLiteral("the player did not take Spotify's name");
        // The unique name is kept for the direct path, which then addresses the player's
        // connection itself.
        const auto owner = Mpris::owner(QDBusConnection::sessionBus(), Mpris::spotifyService);
        if (!owner)
            return QStringLiteral("nobody owns Spotify's name");

        auto settings = VarnelSettings();
        // A free port keeps the program from colliding with another listener on this machine.
        settings.port = LoopbackSocket::freePort();
        const auto visual = [](const QString& name, const QString& address, const QString& bundleID,
                               VisualAction::Operation operation) {
            return VisualAction(name, address, bundleID, std::move(operation));
        };
        settings.setVisualActions(
            {visual(QStringLiteral("Keys"), QStringLiteral("/fx/keys"), targetID,
                    VisualAction::Keyboard{RecordedShortcut{shortcutKey, 0, QStringLiteral("S")}}),
             visual(QStringLiteral("Menu"), QStringLiteral("/fx/menu"), targetID,
                    VisualAction::Menu{{QStringLiteral("File"), QStringLiteral("Save")}}),
             visual(QStringLiteral("Web"), QStringLiteral("/fx/web"), QString(), VisualAction::Web{QUrl(webA)})});
        LocalAction script;
        script.setName(QStringLiteral("Script"));
        script.setAddress(QStringLiteral("/fx/script"));
        script.setLanguage(LocalAction::Language::shell);
        script.setSource(QString::fromUtf8(m_script));
        script.setEnabled(true);
        settings.setLocalActions({script});
        settings.mappings = {Mapping(QStringLiteral("/fx/spotify"), Action::spotifyPlay)};
        SequenceMapping sequence;
        sequence.name = QStringLiteral("Wait");
        sequence.address = QStringLiteral("/fx/wait");
        const auto key = [&](const QString& name) {
            return visual(name, QStringLiteral("/fx/wait/") + name, targetID,
                          VisualAction::Keyboard{RecordedShortcut{shortcutKey, 0, QStringLiteral("S")}});
        };
        // Ten tenths make the 1.0 s wait. Both keys are the same one, so the target reports "key"
        // twice.
        sequence.steps = {key(QStringLiteral("a")), SequenceStep::Wait{.id = QUuid::createUuid(), .tenths = 10},
                          key(QStringLiteral("b"))};
        settings.setSequences({sequence});

        m_model = std::make_unique<VarnelModel>(m_defaults, VarnelModel::Collaborators{});
        // Saved first, so that the approval applies to the stored script, and started last, with
        // the settings and the approval in place.
        m_model->save(settings);
        m_model->approveSavedRevision(script);
        m_model->start();

        if (!bringTargetForward())
            return QStringLiteral("the target did not come forward");
        // The least program knows its menu item beforehand.
        const auto running = platform().applications().runningApplications(targetID);
        // The target has just been seen running, which the call to front() below relies on.
        AccessibilityElementRef save;
        for (const auto until = std::chrono::steady_clock::now() + 20s;
             !save && std::chrono::steady_clock::now() < until; pump(100ms)) {
            // The menus may not be published yet when the window is already in front. An exception
            // counts as "not yet", and the loop tries again after 100 ms of events, for up to 20
            // s.
            try {
                save = findSave(running.front()->processIdentifier());
            } catch (const std::exception&) {
            }
        }
        if (!save)
            return QStringLiteral("the target's menus could not be read");
        // Created last, once everything it needs has been found. On the failure paths above it
        // stays null.
        m_direct = std::make_unique<DirectEffects>(
            DirectEffects::Known{m_opener, m_script, *KeyCodeTable::x11Keycode(shortcutKey), save, owner->uniqueName});
        return std::nullopt;
    }

    // Walks two levels, File then Save, under one budget shared by both. An attribute without text
    // is passed over, and null means that the item was not found this time.
    static AccessibilityElementRef findSave(pid_t pid) {
        auto& accessibility = platform().accessibility();
        MenuAutomation::Budget budget = MenuAutomation::Budget::starting();
        for (const auto& title : MenuAutomation::entries(MenuAutomation::menuRoot(pid), budget)) {
            const auto name = accessibility.attribute(title, AccessibilityAttribute::title);
            if (std::get_if<QString>(&name) && *std::get_if<QString>(&name) == u"File") {
                for (const auto& item : MenuAutomation::entries(title, budget)) {
                    const auto itemName = accessibility.attribute(item, AccessibilityAttribute::title);
                    if (std::get_if<QString>(&itemName) && *std::get_if<QString>(&itemName) == u"Save")
                        return item;
                }
            }
        }
        return nullptr;
    }

    // The order of these members matters. The pipe's path is built from this directory, which
    // therefore comes first and is removed last. The settings store likewise precedes the model
    // that is given it.
    QTemporaryDir m_root;
    EffectLog m_effects;
    QByteArray m_opener;
    QByteArray m_script;
    pid_t m_target = 0;
    pid_t m_player = 0;
    FakeKeyValueStore m_defaults;
    std::unique_ptr<VarnelModel> m_model;
    std::unique_ptr<DirectEffects> m_direct;
    LoopbackSocket m_sender;
    std::optional<QString> m_ready;
};

// One sample of the program and one of the least program per iteration; the counters are their medians.
void measure(benchmark::State& state, const QByteArray& address, const QByteArray& effect) {
    Rig* rig = Rig::instance();
    if (!rig || rig->failure()) {
        state.SkipWithError(rig ? qPrintable(*rig->failure()) : "no rig");
        return;
    }
    // Keys go to whichever window has the focus, so the target must be in front for them, and it
    // is brought forward for the menu item as well. The other effects do not depend on it.
    if ((address == "/fx/keys" || address == "/fx/menu") && !rig->bringTargetForward()) {
        state.SkipWithError("the target did not come forward");
        return;
    }
    // The first cue of a kind finds its caches cold; a show runs many.
    for (int warm = 0; warm < 3; ++warm)
        rig->sample(address, effect);
    std::vector<double> program, direct, ratios;
    for (auto _ : state) {
        const auto sample = rig->sample(address, effect);
        if (!sample) {
            state.SkipWithError("an effect did not come");
            return;
        }
        program.push_back(sample->first);
        direct.push_back(sample->second);
        ratios.push_back(sample->first / sample->second);
        // The library wants seconds. The program's time becomes the benchmark's own time, while
        // the direct path shows up in the counters alone.
        state.SetIterationTime(sample->first / 1000);
    }
    state.counters["program_ms"] = median(program);
    state.counters["direct_ms"] = median(direct);
    // Two views of the comparison. With program times 2, 4, 9 and direct times 1, 4, 3, the
    // medians give 4 / 3 = 1.33, while the ratios of the pairs are 2, 1 and 3, with a median of 2.
    state.counters["ratio"] = median(program) / median(direct);
    state.counters["sample_ratio"] = median(ratios);
}

void BM_Keys(benchmark::State& state) {
    measure(state, "/fx/keys", "key");
}
void BM_MenuItem(benchmark::State& state) {
    measure(state, "/fx/menu", "menu");
}
void BM_WebAddress(benchmark::State& state) {
    measure(state, "/fx/web", "web");
}
void BM_Script(benchmark::State& state) {
    measure(state, "/fx/script", "script");
}
void BM_SpotifyPlay(benchmark::State& state) {
    measure(state, "/fx/spotify", "Play");
}

void BM_Wait(benchmark::State& state) {
    Rig* rig = Rig::instance();
    if (!rig || rig->failure()) {
        state.SkipWithError(rig ? qPrintable(*rig->failure()) : "no rig");
        return;
    }
    if (!rig->bringTargetForward()) {
        state.SkipWithError("the target did not come forward");
        return;
    }
    // One unmeasured round to warm up; its result is dropped.
    rig->gaps();
    std::vector<double> program, direct;
    for (auto _ : state) {
        const auto gap = rig->gaps();
        if (!gap) {
            state.SkipWithError("an effect did not come");
            return;
        }
        program.push_back(gap->first);
        direct.push_back(gap->second);
        state.SetIterationTime(gap->first / 1000);
    }
    state.counters["gap_ms"] = median(program);
    state.counters["direct_gap_ms"] = median(direct);
    // What the wait adds beyond the second asked for: a median gap of 1003.2 ms gives 3.2. A gap
    // that came out short would be negative.
    state.counters["over_1s_ms"] = median(program) - 1000;
}

// Manual time is needed because an iteration also contains the direct sample and the settling. The
// fixed count makes 100 pairs, with no trial runs to find a number of iterations.
BENCHMARK(BM_Keys)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_MenuItem)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_WebAddress)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_Script)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_SpotifyPlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
// Ten are enough to wait for: an iteration holds two sequences of at least a second.
BENCHMARK(BM_Wait)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    // Checked before anything else: the target must not start a bus, a window manager or a rig of
    // its own.
    if (argc >= 3 && std::strcmp(argv[1], targetFlag) == 0)
        return runTarget(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_Effects needs an X server: run it under xvfb-run -a\n");
        return 1;
    }
    // Set before the QApplication exists, and in place of the offscreen drawing that other
    // benchmarks default to, since the effects need the real X server.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // As the desk runs: under a window manager.
    const bool managed = X11Desktop(qgetenv("DISPLAY")).hasWindowManager();
    const bool haveOpenbox = !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
    TestWindowManager manager(!managed && haveOpenbox ? QStringLiteral("openbox") : QString());
    PrivateBus bus;
    // Holds the reason for a failure and is empty on success. The bus is started before the
    // application object, so the session bus address is settled before Qt connects to it.
    const auto started = bus.start();
    // The rig's model and processes go before the application object does.
    QApplication app(argc, argv);
    const auto failure = started ? started : bus.waitUntilReady();
    if (failure) {
        std::fprintf(stderr, "bench_Effects: %s\n", qPrintable(*failure));
        return 1;
    }
    // Switched on before the rig starts the target, whose menus are read through the accessibility
    // bus.
    PrivateBus::setAccessibilityEnabled(true);
    auto rig = std::make_unique<Rig>();
    if (rig->failure())
        std::fprintf(stderr, "bench_Effects: %s\n", qPrintable(*rig->failure()));
    // Set even when the rig has failed: the benchmarks then find it and report its reason as they
    // skip.
    Rig::instance() = rig.get();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cleared before the rig is destroyed, so the pointer does not outlive what it points to. The
    // explicit reset then stops the model and the processes while the application object still
    // exists.
    Rig::instance() = nullptr;
    rig.reset();
    return 0;
}
