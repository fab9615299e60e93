// The built application from a user's side: how long from starting the process until its main window is mapped on
// the X server and until its main thread answers input, with the first launch's document and with the largest one
// the limits allow, and what it costs at rest afterwards (resident memory, processor time and wake-ups over 10 s with
// the receiver listening). Needs an X server without a window manager: run under xvfb-run.

#include "BenchSupport.hpp"
#include "LargestDocument.hpp"

#include "Platform/Xdg/JsonFileStore.hpp"
#include "VarnelCore/VarnelSettings.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// The viewable top-level window named "Quorvel", or none.
xcb_window_t mainWindow(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    if (!tree)
        return false;
    xcb_window_t found = XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int index = 0; index < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++index) {
        auto* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[index]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!viewable)
            continue;
        auto* name = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, children[index], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        if (name) {
            const QByteArray title(static_cast<const char*>(xcb_get_property_value(name)),
                                   xcb_get_property_value_length(name));
            if (title == "Quorvel")
                found = children[index];
            free(name);
        }
    }
    free(tree);
    return found;
}

// The settings a launch finds: none (the first launch writes its own), the defaults, or the largest document.
enum class Document { firstLaunch, saved, largest };

// A fresh user for one run: its own configuration and runtime folders and a settings document.
struct Sandbox {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    explicit Sandbox(Document document, bool listening = false) {
        QDir(home.path()).mkpath(QStringLiteral("config/Quorvel"));
        QDir(home.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (document != Document::firstLaunch) {
            VarnelSettings settings = document == Document::largest ? largestDocument() : VarnelSettings();
            settings.port = 47000 + (QCoreApplication::applicationPid() % 1000);
            settings.setStartReceiverOnLaunch(listening);
            JsonFileStore(home.filePath(QStringLiteral("config/Quorvel/settings.json")))
                .setData(QStringLiteral("varnel-settings-v1"), settings.toJson());
        }
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
};

void stop(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
}

struct Launch {
    Clock::time_point started;
    double mappedSeconds = 0;
    xcb_window_t window = XCB_NONE;
};

// Starts the application and waits for its window; none when it never showed.
std::optional<Launch> startAndWaitForWindow(QProcess& process, const Sandbox& sandbox, xcb_connection_t* x) {
    process.setProcessEnvironment(sandbox.environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Launch launch;
    launch.started = Clock::now();
    // Another build's program may be measured by the same bench: QUORVEL_BENCH_BINARY=<path>.
    process.start(qEnvironmentVariable("QUORVEL_BENCH_BINARY", QStringLiteral(QUORVEL_BINARY)), {});
    while ((launch.window = mainWindow(x)) == XCB_NONE) {
        if (Clock::now() - launch.started > std::chrono::seconds(20) || process.state() == QProcess::NotRunning)
            return std::nullopt;
        QThread::usleep(500);
    }
    launch.mappedSeconds = std::chrono::duration<double>(Clock::now() - launch.started).count();
    return launch;
}

xcb_atom_t atom(xcb_connection_t* x, const char* name) {
    auto* reply = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : XCB_NONE;
    free(reply);
    return found;
}

// The window manager's ping, answered by the application's main thread when it gets to it: how long from the start
// until the main thread answers input at once, that is, until every ping is answered within a frame (16 ms) for
// 300 ms in a row. None when that does not happen within a minute.
std::optional<double> secondsUntilAnswering(xcb_connection_t* x, const Launch& launch) {
    const xcb_atom_t protocols = atom(x, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(x, "_NET_WM_PING");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask); // the answers go to the root window
    const auto frame = std::chrono::milliseconds(16);
    const auto deadline = launch.started + std::chrono::seconds(60);
    Clock::time_point promptSince{}; // the epoch while the answers are not prompt
    for (std::uint32_t serial = 1; Clock::now() < deadline; ++serial) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = launch.window;
        event.type = protocols;
        event.data.data32[0] = ping;
        event.data.data32[1] = serial;
        event.data.data32[2] = launch.window;
        const auto sent = Clock::now();
        xcb_send_event(x, 0, launch.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(x);
        bool answered = false;
        while (!answered && Clock::now() < deadline) {
            xcb_generic_event_t* reply = xcb_poll_for_event(x);
            if (!reply) {
                QThread::usleep(200);
                continue;
            }
            if ((reply->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(reply);
                answered = message->data.data32[0] == ping && message->data.data32[1] == serial;
            }
            free(reply);
        }
        if (!answered)
            break;
        if (Clock::now() - sent > frame) {
            promptSince = {};
            continue;
        }
        if (promptSince == Clock::time_point{})
            promptSince = sent;
        if (Clock::now() - promptSince >= std::chrono::milliseconds(300))
            return std::chrono::duration<double>(promptSince - launch.started).count();
        QThread::usleep(2000);
    }
    return std::nullopt;
}

struct ProcessCost {
    double residentMB = 0;
    double cpuSeconds = 0;
    long long contextSwitches = 0;
};

ProcessCost readCost(qint64 pid) {
    ProcessCost cost;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                cost.residentMB = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // utime and stime are the 14th and 15th fields; the list starts at the 3rd.
        cost.cpuSeconds = (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    for (const QString& task :
         QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile taskStatus(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(task));
        if (!taskStatus.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : taskStatus.readAll().split('\n'))
            if (line.contains("ctxt_switches:"))
                cost.contextSwitches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return cost;
}

xcb_connection_t* connectX(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server: run under xvfb-run");
        return nullptr;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        state.SkipWithError("cannot reach the X server");
        return nullptr;
    }
    return connection;
}

// From the process's start to its main window mapped, on a second launch (the settings document exists).
void BM_WindowShown(benchmark::State& state) {
    xcb_connection_t* x = connectX(state);
    if (!x)
        return;
    for (auto _ : state) {
        Sandbox sandbox(Document::saved);
        QProcess process;
        const auto shown = startAndWaitForWindow(process, sandbox, x);
        stop(process);
        if (!shown) {
            state.SkipWithError("the main window never showed");
            break;
        }
        state.SetIterationTime(shown->mappedSeconds);
    }
    xcb_disconnect(x);
}
BENCHMARK(BM_WindowShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

struct Started {
    double mapped = 0;
    double answering = 0;
};

// One launch over a fresh user holding that document; none when the window never showed or never answered.
std::optional<Started> launchOnce(xcb_connection_t* x, Document document) {
    Sandbox sandbox(document);
    QProcess process;
    const auto launch = startAndWaitForWindow(process, sandbox, x);
    const auto answered = launch ? secondsUntilAnswering(x, *launch) : std::nullopt;
    stop(process);
    if (!answered)
        return std::nullopt;
    return Started{launch->mappedSeconds, *answered};
}

// From the process's start to its main window mapped and to its main thread answering input, with the first
// launch's document and with the largest one, launch after launch in turn so that both meet the same load on the
// machine; the ratios are the largest document's means over the first launch's.
void BM_StartUntilAnswering(benchmark::State& state) {
    xcb_connection_t* x = connectX(state);
    if (!x)
        return;
    Started first;
    Started largest;
    for (auto _ : state) {
        const auto firstRun = launchOnce(x, Document::firstLaunch);
        const auto largestRun = launchOnce(x, Document::largest);
        if (!firstRun || !largestRun) {
            state.SkipWithError("a main window never showed or never answered");
            break;
        }
        first.mapped += firstRun->mapped;
        first.answering += firstRun->answering;
        largest.mapped += largestRun->mapped;
        largest.answering += largestRun->answering;
        state.SetIterationTime(largestRun->answering);
    }
    const auto runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["first_mapped_ms"] = 1000 * first.mapped / runs;
    state.counters["first_answering_ms"] = 1000 * first.answering / runs;
    state.counters["largest_mapped_ms"] = 1000 * largest.mapped / runs;
    state.counters["largest_answering_ms"] = 1000 * largest.answering / runs;
    state.counters["mapped_ratio"] = first.mapped > 0 ? largest.mapped / first.mapped : 0;
    state.counters["answering_ratio"] = first.answering > 0 ? largest.answering / first.answering : 0;
    xcb_disconnect(x);
}
BENCHMARK(BM_StartUntilAnswering)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// At rest with the receiver listening: resident memory, then processor time and wake-ups over 10 s.
void BM_IdleCost(benchmark::State& state) {
    xcb_connection_t* x = connectX(state);
    if (!x)
        return;
    for (auto _ : state) {
        Sandbox sandbox(Document::saved, true);
        QProcess process;
        if (!startAndWaitForWindow(process, sandbox, x)) {
            state.SkipWithError("the main window never showed");
            break;
        }
        QThread::sleep(2); // let the start-up settle
        const ProcessCost before = readCost(process.processId());
        QThread::sleep(10);
        const ProcessCost after = readCost(process.processId());
        stop(process);
        state.counters["rss_MB"] = after.residentMB;
        state.counters["cpu_ms_per_10s"] = (after.cpuSeconds - before.cpuSeconds) * 1000.0;
        state.counters["wakeups_per_10s"] = double(after.contextSwitches - before.contextSwitches);
    }
    xcb_disconnect(x);
}
BENCHMARK(BM_IdleCost)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
