/*
 * Follows KWin's windows, and acts on them, by loading JavaScript into KWin over D-Bus. The
 * constructor exports this object and then starts a watching script, whose calls to report()
 * replace the cached lists under m_mutex; windows() and stack() only copy those caches. To
 * activate, minimise or restore, a window's number is turned back into KWin's id and a one-shot
 * script looks the window up by it. The export has to come before the script runs, since the
 * script calls back on the exported object.
 */
#include "Platform/Wayland/KWin/KWinWindows.hpp"

#include "Platform/DBus/SessionBus.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString kwinService = QStringLiteral("org.kde.KWin");
const QString objectPath = QStringLiteral("/org/quorvel/KWinWindows");

} // namespace

KWinWindows::KWinWindows() {
    auto bus = SessionBus::connection();
    bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    // The script travels inside the program (a resource), so nothing is looked for at run time.
    QFile script(QStringLiteral(":/kwin/windows-watcher.js"));
    QByteArray source = script.open(QIODevice::ReadOnly) ? script.readAll() : QByteArray();
    // The placeholders give way to whole JavaScript literals, quotes included, so the script must
    // not quote them itself. baseService() is this connection's unique name, so the callbacks
    // reach this very process.
    source.replace("SERVICE", scriptString(bus.baseService()));
    source.replace("PATH", scriptString(objectPath));
    // When the script does not run, m_watcher stays empty: isWatching() is then false and
    // activationUnavailableReason() gives its text.
    if (const auto name = runScript(source, QStringLiteral("watch"))) {
        m_watcher = *name;
        // KWin answers a load with a count, not a name: once a script below ours was unloaded while one above stays
        // (another client's, or a killed Quorvel's), that number's object is the other script and ours never ran.
        // Starting what is loaded and not running runs ours in any case.
        QDBusInterface scripting(kwinService, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                                 SessionBus::connection());
        scripting.call(QStringLiteral("start"));
    }
}

KWinWindows::~KWinWindows() {
    // The script lives in KWin, not in this process, and would stay loaded after this object is
    // gone.
    if (!m_watcher.isEmpty()) {
        QDBusInterface scripting(kwinService, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                                 SessionBus::connection());
        scripting.call(QStringLiteral("unloadScript"), m_watcher);
    }
    SessionBus::connection().unregisterObject(objectPath);
}

std::optional<QString> KWinWindows::runScript(const QByteArray& source, const QString& name) {
    // Process id, purpose and a running count keep the names apart: if the watcher was script 1 of
    // process 4711, its first action is "quorvel-4711-act-2".
    const QString plugin =
        QStringLiteral("quorvel-%1-%2-%3").arg(QCoreApplication::applicationPid()).arg(name).arg(++m_scripts);
    const QString path = m_folder.filePath(plugin + QStringLiteral(".js"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(source) != source.size())
        return std::nullopt;
    // Closed before the load, so that nothing is left in the file's buffer when KWin opens the
    // path.
    file.close();
    QDBusInterface scripting(kwinService, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                             SessionBus::connection());
    const QDBusMessage answer = scripting.call(QStringLiteral("loadScript"), path, plugin);
    const QDBusReply<int> id = answer;
    // A D-Bus error makes the reply invalid; a negative number is KWin's answer for a script it
    // did not load.
    if (!id.isValid() || id.value() < 0)
        return std::nullopt;
    // The sender of KWin's answer is the connection its scripts call back from.
    m_kwinConnection = answer.service();
    // KWin 5 names a loaded script by its number alone; later releases below /Scripting.
    for (const QString& path : {QStringLiteral("/%1"), QStringLiteral("/Scripting/Script%1")}) {
        QDBusInterface script(kwinService, path.arg(id.value()), QStringLiteral("org.kde.kwin.Script"),
                              SessionBus::connection());
        if (script.call(QStringLiteral("run")).type() == QDBusMessage::ReplyMessage)
            return plugin;
    }
    // Loaded, but run under neither path: taken out again so that it does not stay behind in KWin.
    scripting.call(QStringLiteral("unloadScript"), plugin);
    return std::nullopt;
}

// `action` is JavaScript that sees the window as `c`. True means that the script ran, not that it
// found the window: an id KWin no longer lists leaves `found` empty and the action is skipped.
bool KWinWindows::runOnWindow(const DesktopWindow& window, const QByteArray& action) {
    QString id;
    {
        // Held for the lookup alone. The D-Bus calls below wait for KWin, and readers on other
        // threads must not wait with them.
        std::lock_guard lock(m_mutex);
        id = m_numbers.idOf(window.id);
    }
    if (id.isEmpty())
        return false;
    const QByteArray source = "var found = workspace.clientList().filter(function (c) { return c.internalId.toString() "
                              "=== " +
                              scriptString(id) + "; });\nif (found.length) { var c = found[0]; " + action + " }\n";
    const auto plugin = runScript(source, QStringLiteral("act"));
    if (!plugin)
        return false;
    // Done once it has run: a one-shot script stays loaded until it is unloaded.
    QDBusInterface scripting(kwinService, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                             SessionBus::connection());
    scripting.call(QStringLiteral("unloadScript"), *plugin);
    return true;
}

bool KWinWindows::isWatching() {
    std::lock_guard lock(m_mutex);
    return !m_watcher.isEmpty() && m_windows.has_value();
}

// None until the first report. The caller gets a copy, which a later report() cannot change under
// it.
std::optional<std::vector<DesktopWindow>> KWinWindows::windows() {
    std::lock_guard lock(m_mutex);
    return m_windows;
}

// Also none after a report in which some window had no stacking position, even though windows()
// has a list.
std::optional<std::vector<DesktopWindow>> KWinWindows::stack() {
    std::lock_guard lock(m_mutex);
    return m_stack;
}

bool KWinWindows::activate(const DesktopWindow& window) {
    return runOnWindow(window, "c.minimized = false; workspace.activeClient = c;");
}

bool KWinWindows::minimize(const DesktopWindow& window) {
    return runOnWindow(window, "c.minimized = true;");
}

bool KWinWindows::restore(const DesktopWindow& window) {
    return runOnWindow(window, "c.minimized = false;");
}

std::optional<QString> KWinWindows::activationUnavailableReason() {
    if (isWatching())
        return std::nullopt;
    return QStringLiteral("KWin did not run Quorvel's window script, so Quorvel cannot bring applications forward.");
}

// With a=1 and b=2 known, the list b, c, b gives 2, 3, 2. Both maps are then replaced, so a's
// number finds nothing from then on, and should a come back it gets 4, because m_last only grows.
std::vector<quint64> KWinWindows::WindowNumbers::assign(const QStringList& ids) {
    QHash<QString, quint64> numbers;
    QHash<quint64, QString> byNumber;
    std::vector<quint64> assigned;
    assigned.reserve(std::size_t(ids.size()));
    for (const QString& id : ids) {
        // The numbers given out in this call are asked first, so an id repeated within one list
        // keeps one number. 0 is what value() returns for an unknown key, which is why real
        // numbers start at 1.
        quint64 number = numbers.value(id);
        if (number == 0)
            number = m_numbers.value(id);
        if (number == 0)
            number = ++m_last;
        numbers.insert(id, number);
        byNumber.insert(number, id);
        assigned.push_back(number);
    }
    m_numbers = std::move(numbers);
    m_ids = std::move(byNumber);
    return assigned;
}

QByteArray KWinWindows::scriptString(const QString& text) {
    // The text is written as the one element of an array, and the array's brackets are then cut
    // off, which leaves the quoted and escaped string.
    QByteArray literal = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    literal = literal.mid(1, literal.size() - 2);
    // JSON leaves them raw; older JavaScript ends a string literal at them.
    literal.replace("\xe2\x80\xa8", "\\u2028");
    literal.replace("\xe2\x80\xa9", "\\u2029");
    return literal;
}

void KWinWindows::report(const QString& windows) {
    // A direct call from within the process is let through. A call from the bus must come from the
    // connection that answered loadScript; before any such answer the name is empty and every bus
    // call is refused.
    if (calledFromDBus() && (m_kwinConnection.isEmpty() || message().service() != m_kwinConnection)) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only KWin reports its windows here."));
        return;
    }
    // Text that is no JSON array reads as an empty list; both caches then hold an empty list
    // rather than none.
    const QJsonArray list = QJsonDocument::fromJson(windows.toUtf8()).array();
    QStringList ids;
    for (const QJsonValue& value : list)
        ids.append(value.toObject().value(QLatin1String("id")).toString());
    std::vector<std::pair<qint64, DesktopWindow>> read;
    // Held to the end, so that the numbers and both lists change together and no reader sees a
    // window whose number is not yet known.
    std::lock_guard lock(m_mutex);
    const std::vector<quint64> numbers = m_numbers.assign(ids);
    for (qsizetype index = 0; index < list.size(); ++index) {
        const QJsonObject object = list.at(index).toObject();
        DesktopWindow window;
        window.id = numbers[std::size_t(index)];
        window.pid = pid_t(object.value(QLatin1String("pid")).toInteger());
        window.appId = object.value(QLatin1String("appId")).toString();
        window.instance = object.value(QLatin1String("instance")).toString();
        window.title = object.value(QLatin1String("title")).toString();
        window.focused = object.value(QLatin1String("focused")).toBool();
        window.minimized = object.value(QLatin1String("minimized")).toBool();
        window.bounds =
            QRectF(object.value(QLatin1String("x")).toDouble(), object.value(QLatin1String("y")).toDouble(),
                   object.value(QLatin1String("width")).toDouble(), object.value(QLatin1String("height")).toDouble());
        // Where the script sends no onScreen, a window counts as on screen unless it is minimised.
        window.onScreen = object.value(QLatin1String("onScreen")).toBool(!window.minimized);
        read.emplace_back(object.value(QLatin1String("stacking")).toInteger(-1), std::move(window));
    }
    // A KWin that tells no stacking order gives no stack: a guessed order would put the wrong window on top.
    const bool stacked = std::all_of(read.cbegin(), read.cend(), [](const auto& entry) { return entry.first >= 0; });
    if (stacked) {
        // Sorted in a copy, because `read` must keep the order of the report for m_windows below.
        auto byStacking = read;
        std::stable_sort(byStacking.begin(), byStacking.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<DesktopWindow> stack;
        for (auto& entry : byStacking)
            stack.push_back(std::move(entry.second));
        // Positions 5, 3 and 1 with the window at 3 off screen become 5, 1, 3: hidden windows go
        // to the back, and each group keeps its order.
        std::stable_partition(stack.begin(), stack.end(), [](const DesktopWindow& w) { return w.onScreen; });
        m_stack = std::move(stack);
    } else {
        m_stack.reset();
    }
    std::vector<DesktopWindow> focusedFirst;
    for (auto& entry : read)
        focusedFirst.push_back(std::move(entry.second));
    // Only the focused window moves; the others stay in the order of the report.
    std::stable_partition(focusedFirst.begin(), focusedFirst.end(), [](const DesktopWindow& w) { return w.focused; });
    m_windows = std::move(focusedFirst);
}
