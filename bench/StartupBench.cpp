// The built application from a user's side: how long from starting the process until its main window is mapped on
// the X server, and what it costs at rest afterwards (resident memory, processor time and wake-ups over 10 s with the
// receiver listening). Needs an X server: run under xvfb-run.

#include "BenchSupport.hpp"

#include "Platform/HostUserDefaults.hpp"
#include "VarnelCore/VarnelSettings.hpp"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <chrono>
#include <cstring>

namespace {

// True when a viewable top-level window named "Quorvel" is on the server.
bool mainWindowMapped(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    if (!tree)
        return false;
    bool found = false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int index = 0; index < xcb_query_tree_children_length(tree) && !found; ++index) {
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
            found = title == "Quorvel";
            free(name);
        }
    }
    free(tree);
    return found;
}

// A fresh user for one run: its own configuration and runtime folders and a settings document.
struct Sandbox {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    explicit Sandbox(bool listening) {
        QDir(home.path()).mkpath(QStringLiteral("config/Quorvel"));
        QDir(home.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        VarnelSettings settings;
        settings.port = 47000 + (QCoreApplication::applicationPid() % 1000);
        settings.setStartReceiverOnLaunch(listening);
        HostUserDefaults(home.filePath(QStringLiteral("config/Quorvel/settings.json")))
            .setData(QStringLiteral("varnel-settings-v1"), settings.toJson());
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

// Starts the application and waits for its window; the time taken, or none when it never showed.
std::optional<double> startAndWaitForWindow(QProcess& process, const Sandbox& sandbox, xcb_connection_t* x) {
    process.setProcessEnvironment(sandbox.environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(QUORVEL_BINARY), {});
    while (!mainWindowMapped(x)) {
        if (clock.elapsed() > 20000 || process.state() == QProcess::NotRunning)
            return std::nullopt;
        QThread::usleep(500);
    }
    return clock.nsecsElapsed() / 1e9;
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
        Sandbox sandbox(false);
        QProcess process;
        const auto shown = startAndWaitForWindow(process, sandbox, x);
        stop(process);
        if (!shown) {
            state.SkipWithError("the main window never showed");
            break;
        }
        state.SetIterationTime(*shown);
    }
    xcb_disconnect(x);
}
BENCHMARK(BM_WindowShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// At rest with the receiver listening: resident memory, then processor time and wake-ups over 10 s.
void BM_IdleCost(benchmark::State& state) {
    xcb_connection_t* x = connectX(state);
    if (!x)
        return;
    for (auto _ : state) {
        Sandbox sandbox(true);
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
