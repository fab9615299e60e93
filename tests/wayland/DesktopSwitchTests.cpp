/*
 * Checks that a workspace switch is told to subscribers once, on real compositors and on a
 * scripted socket. A small interface hides how sway and KWin are asked to switch, through sway's
 * own commands or KWin's D-Bus methods, so one parameterized test covers both: subscribe, switch
 * away, switch back, count. The last test replaces sway with a local socket to control exactly
 * which bytes arrive and when the connection ends, which a real compositor would not allow.
 */
#include "wayland/KWinSession.hpp"
#include "wayland/SharedSessions.hpp"
#include "wayland/SwaySession.hpp"

#include "Platform/Wayland/KWin/KWinDesktopSwitches.hpp"
#include "Platform/Wayland/Sway/SwayIpc.hpp"
#include "Platform/Wayland/Sway/SwayWindows.hpp"
#include "Platform/Wayland/Sway/SwayWorkspaceSwitches.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One compositor's way of switching workspaces, as the user's own tools do, and its backend that tells them.
class Compositor {
public:
    virtual ~Compositor() = default;
    // Why it cannot be used; empty once it runs.
    virtual QString failure() = 0;
    // Null when the backend could not subscribe; the test stops there, since it would otherwise
    // wait for news that cannot come.
    virtual std::unique_ptr<DesktopSwitches> watch() = 0;
    // To another workspace than the current one, and back.
    virtual bool switchAway() = 0;
    // Relies on a switchAway() that succeeded just before: sway returns to the workspace it came
    // from, KWin to its first desktop.
    virtual bool switchBack() = 0;
};

class Sway final : public Compositor {
public:
    QString failure() override { return SharedSessions::sway().failure(); }
    std::unique_ptr<DesktopSwitches> watch() override {
        SharedSessions::sway().enter();
        auto switches = std::make_unique<SwayWorkspaceSwitches>(SharedSessions::sway().ipcSocket());
        return switches->isListening() ? std::move(switches) : nullptr;
    }
    // A workspace no test uses, emptied and gone again when left.
    bool switchAway() override { return windows().command("workspace 9"); }
    bool switchBack() override { return windows().command("workspace back_and_forth"); }

private:
    // Made anew for each command, apart from the object being watched, so the watcher learns of
    // the switch from sway and not from the code that asked for it.
    static SwayWindows windows() { return SwayWindows(SharedSessions::sway().ipcSocket()); }
};

class KWin final : public Compositor {
public:
    QString failure() override { return SharedSessions::kwin().failure(); }
    std::unique_ptr<DesktopSwitches> watch() override {
        SharedSessions::kwin().enter();
        auto switches = std::make_unique<KWinDesktopSwitches>();
        return switches->isListening() ? std::move(switches) : nullptr;
    }
    // KWin starts with one desktop: a second one for this case, removed again when it ends.
    bool switchAway() override {
        // The position counts from zero and setCurrentDesktop from one: with a single desktop
        // there, position 1 becomes desktop 2.
        if (callManager(QStringLiteral("createDesktop"), {1u, QStringLiteral("Switched")}).type() !=
            QDBusMessage::ReplyMessage)
            return false;
        if (!setCurrentDesktop(2))
            return false;
        // removeDesktop takes an ID, not a number. The new desktop is the current one after the
        // switch above, so its ID is read from `current`; asked earlier, this would name the first
        // desktop.
        const QDBusReply<QDBusVariant> current =
            call(managerPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {managerInterface, QStringLiteral("current")});
        m_created = current.value().variant().toString();
        return !m_created.isEmpty();
    }
    bool switchBack() override { return setCurrentDesktop(1); }
    // Runs after the subscription has ended, because the test declares the compositor first;
    // whatever KWin reports about the removal is no longer counted.
    ~KWin() override {
        if (!m_created.isEmpty())
            callManager(QStringLiteral("removeDesktop"), {m_created});
    }

private:
    inline static const QString managerPath = QStringLiteral("/VirtualDesktopManager");
    inline static const QString managerInterface = QStringLiteral("org.kde.KWin.VirtualDesktopManager");

    // Plain calls: an interface object reads KWin's introspection, and for the desktop list's signature, which no
    // type of Qt's matches, Qt makes up a type it keeps until the program ends.
    static QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                             const QVariantList& arguments) {
        auto message = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), path, interface, method);
        message.setArguments(arguments);
        return QDBusConnection::sessionBus().call(message);
    }
    static QDBusMessage callManager(const QString& method, const QVariantList& arguments) {
        return call(managerPath, managerInterface, method, arguments);
    }
    // A call that fails gives a reply whose value is false, so an error and KWin's own refusal
    // look the same to the caller.
    static bool setCurrentDesktop(int desktop) {
        return QDBusReply<bool>(call(QStringLiteral("/KWin"), QStringLiteral("org.kde.KWin"),
                                     QStringLiteral("setCurrentDesktop"), {desktop}))
            .value();
    }
    QString m_created;
};

// Holds a factory and not an object: the cases are built when the tests are registered, and no
// compositor should be touched before its test runs.
struct CompositorCase {
    const char* name;
    std::function<std::unique_ptr<Compositor>()> make;
};

class DesktopSwitchesOn : public ::testing::TestWithParam<CompositorCase> {};

TEST_P(DesktopSwitchesOn, AreToldOnceForEachWorkspaceTheCompositorSwitchesTo) {
    const auto compositor = GetParam().make();
    if (!compositor->failure().isEmpty())
        GTEST_SKIP() << "no compositor: " << compositor->failure().toStdString();
    const auto switches = compositor->watch();
    ASSERT_TRUE(switches) << "the compositor took no subscription";
    // Declared before the subscription, whose callback holds a reference to it, and so outlives
    // it.
    int told = 0;
    const auto subscription = switches->switched().subscribe([&] { ++told; });

    ASSERT_TRUE(compositor->switchAway());
    // Waits for the first notice before switching back, so that the two switches cannot run into
    // one.
    EXPECT_TRUE(eventually([&] { return told >= 1; }));
    ASSERT_TRUE(compositor->switchBack());
    EXPECT_TRUE(eventually([&] { return told >= 2; }));
    // The waits accept more than was expected, so that a surplus notice ends them at once and
    // fails here with its count.
    EXPECT_EQ(told, 2);
}

INSTANTIATE_TEST_SUITE_P(Switches, DesktopSwitchesOn,
                         ::testing::Values(CompositorCase{"Sway", [] { return std::make_unique<Sway>(); }},
                                           CompositorCase{"KWin", [] { return std::make_unique<KWin>(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A socket in sway's place that takes one subscriber, tells it what the test says and closes.
class SwayStandIn {
public:
    SwayStandIn() : m_listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must leave room for the terminating zero that the zeroed address supplies: with
        // Linux's 108 bytes, 107 is the longest that fits.
        if (std::size_t(path().size()) >= sizeof address.sun_path) {
            ADD_FAILURE() << "the stand-in's socket path is too long: " << path().constData();
            return;
        }
        std::memcpy(address.sun_path, path().constData(), std::size_t(path().size()));
        // Once the socket listens, a client's connect completes without accept(). The test needs
        // that, as it runs both ends on one thread and connects first.
        if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 1) != 0)
            ADD_FAILURE() << "no socket for the stand-in";
    }
    ~SwayStandIn() {
        closeSubscriber();
        ::close(m_listener);
    }
    QByteArray path() const { return m_folder.filePath(QStringLiteral("ipc")).toLocal8Bit(); }
    // Blocks until a client has connected, so it is called after the switches object is known to
    // have done so.
    bool accept() {
        m_subscriber = ::accept(m_listener, nullptr, nullptr);
        return m_subscriber >= 0;
    }
    bool send(const QByteArray& bytes) {
        // MSG_NOSIGNAL turns a closed peer into a failed send where SIGPIPE would end the test
        // program; a partial send counts as failed too.
        return ::send(m_subscriber, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    void closeSubscriber() {
        if (m_subscriber >= 0)
            ::close(m_subscriber);
        // Marks it closed, so the destructor does not close the same number again after the system
        // may have reused it.
        m_subscriber = -1;
    }

private:
    QTemporaryDir m_folder;
    int m_listener;
    int m_subscriber = -1;
};

TEST(SwayWorkspaceSwitches, TellWhatSwaySentBeforeItClosedTheSocketAndThenStopListening) {
    SwayStandIn sway;
    SwayWorkspaceSwitches switches(sway.path());
    ASSERT_TRUE(switches.isListening());
    int told = 0;
    const auto subscription = switches.switched().subscribe([&] { ++told; });
    ASSERT_TRUE(sway.accept());

    // A focus event cut between two reads, and one of another change that tells nothing.
    const QByteArray focus = SwayIpc::message(SwayIpc::workspaceEvent, QByteArrayLiteral(R"({"change":"focus"})"));
    const QByteArray init = SwayIpc::message(SwayIpc::workspaceEvent, QByteArrayLiteral(R"({"change":"init"})"));
    // The first 20 bytes are sway's 14-byte header and 6 bytes of the JSON, `{"chan`; the other 12
    // follow in the next send. The backend has to keep the beginning until the rest is there.
    ASSERT_TRUE(sway.send(init + focus.first(20)));
    ASSERT_TRUE(sway.send(focus.sliced(20)));
    // Bytes already sent stay readable after the close, so the backend has to tell of them before
    // it gives up.
    sway.closeSubscriber();

    EXPECT_TRUE(eventually([&] { return !switches.isListening(); }));
    // One for `focus`, none for `init`; a 0 would mean the split event was lost.
    EXPECT_EQ(told, 1);
}

} // namespace
