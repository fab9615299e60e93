/*
 * Checks that of several starts in one folder a single one becomes the first, while the others
 * hand it their request over a local socket or report that it did not answer. start() does the
 * whole exchange; claim() and listen() are used on their own to hold a first start between taking
 * the lock and opening the socket. Requests are also written to the socket by hand, to pin down
 * what is accepted. The last test checks that Unix signals come out as a Qt signal, in the order
 * they were raised.
 */
#include "Shell/SingleInstance.hpp"
#include "Shell/TerminationSignals.hpp"

#include "support/RunTask.hpp"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class Instances : public ::testing::Test {
protected:
    // Has to match the name SingleInstance gives its socket. With another name, the checks that no
    // socket exists would pass whatever a start had done.
    QString path() const { return folder.filePath(QStringLiteral("quorvel.socket")); }
    // Google Test makes a new fixture for each test, so each has an empty folder, with no lock or
    // socket from the one before. It is removed after the objects local to the test are gone.
    QTemporaryDir folder;
};

TEST_F(Instances, ASecondStartAsksTheFirstToComeForward) {
    SingleInstance first(folder.path());
    ASSERT_EQ(first.start(), SingleInstance::Start::first);
    QSignalSpy reopen(&first, &SingleInstance::reopenRequested);

    SingleInstance second(folder.path());
    EXPECT_EQ(second.start(), SingleInstance::Start::forwarded);
    ASSERT_TRUE(waitUntil([&] { return reopen.size() == 1; }));
}

// The lock decides, not the socket: a first start that has not listened yet is waited for, and its socket is the
// one that stays.
TEST_F(Instances, ASecondStartWaitsForAFirstThatIsNotListeningYet) {
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    QSignalSpy reopen(&first, &SingleInstance::reopenRequested);

    // Begins as the one answer the second start must not give, so a result that was never written
    // fails the test too.
    SingleInstance::Start second = SingleInstance::Start::first;
    // The waiting start blocks its thread, and listen() has to be called meanwhile, so it runs on
    // a thread of its own. Its 5 s limit leaves ample room for the 600 ms pause below.
    std::unique_ptr<QThread> racer(QThread::create([&] { second = SingleInstance(folder.path()).start(5s); }));
    racer->start();
    QThread::msleep(600);
    EXPECT_FALSE(QFileInfo::exists(path())) << "the second start listened";
    ASSERT_TRUE(first.listen());
    // Joining the thread before second is read makes the read free of a race, and keeps the
    // captured locals alive for as long as the thread uses them.
    racer->wait();
    EXPECT_EQ(second, SingleInstance::Start::forwarded);
    EXPECT_TRUE(waitUntil([&] { return reopen.size() == 1; }));
}

TEST_F(Instances, AFirstStartThatNeverAnswersIsReportedNotJoined) {
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    EXPECT_EQ(SingleInstance(folder.path()).start(200ms), SingleInstance::Start::unanswered);
    EXPECT_FALSE(QFileInfo::exists(path()));
}

// The lock goes with its holder, so a start waiting on one that quits takes over.
TEST_F(Instances, AStartWaitingOnOneThatEndsTakesOver) {
    auto first = std::make_unique<SingleInstance>(folder.path());
    ASSERT_TRUE(first->claim());
    // Starts as the failure answer, so only a start that really took over can make the comparison
    // below pass.
    SingleInstance::Start next = SingleInstance::Start::unanswered;
    std::unique_ptr<QThread> waiting(QThread::create([&] { next = SingleInstance(folder.path()).start(5s); }));
    waiting->start();
    QThread::msleep(300);
    first.reset();
    waiting->wait();
    EXPECT_EQ(next, SingleInstance::Start::first);
}

TEST_F(Instances, ASocketLeftBehindByACrashIsTakenOver) {
    // A bound socket file whose owner is gone.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path().toLocal8Bit();
    // Copies at most one byte less than the field holds. The structure was zeroed, so the name
    // stays terminated, and an overlong path is cut instead of written past the end.
    std::memcpy(address.sun_path, name.constData(), std::min<std::size_t>(name.size(), sizeof address.sun_path - 1));
    // Binding creates the file and closing the descriptor does not remove it. As listen() was
    // never called, a connection to what remains is refused, though the path exists.
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);

    SingleInstance next(folder.path());
    ASSERT_EQ(next.start(), SingleInstance::Start::first);
    QSignalSpy reopen(&next, &SingleInstance::reopenRequested);
    EXPECT_EQ(SingleInstance(folder.path()).start(), SingleInstance::Start::forwarded);
    EXPECT_TRUE(waitUntil([&] { return reopen.size() == 1; }));
}

TEST_F(Instances, WhatTheLauncherHandedASecondStartReachesTheFirst) {
    SingleInstance first(folder.path());
    ASSERT_EQ(first.start(), SingleInstance::Start::first);
    QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
    const LaunchActivation launch{"host-1523-org.quorvel.Quorvel.desktop-2_TIME85412", "token-1"};
    EXPECT_EQ(SingleInstance(folder.path()).start(launch), SingleInstance::Start::forwarded);
    ASSERT_TRUE(waitUntil([&] { return reopen.size() == 1; }));
    EXPECT_EQ(reopen.at(0).at(0).value<LaunchActivation>(), launch);
}

// Requests as the socket may carry them: a start's own, one from a Quorvel before the launcher's values were passed
// on (it hangs up after its first line), a later one's, and what else a process of the user's may write there.
struct Request {
    const char* name;
    QByteArray bytes;
    bool hangsUp; // the start hangs up after writing; otherwise the first ends the request
    // No value means the request must not bring the first forward. An empty LaunchActivation is
    // different: the request counts, but carries neither launcher value.
    std::optional<LaunchActivation> reopens;
    friend void PrintTo(const Request& value, std::ostream* out) { *out << value.name; }
};

class Requests : public Instances, public ::testing::WithParamInterface<Request> {};

TEST_P(Requests, BringTheFirstForwardOnlyAsAStartAsks) {
    const Request& given = GetParam();
    SingleInstance first(folder.path());
    ASSERT_EQ(first.start(), SingleInstance::Start::first);
    QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
    QLocalSocket client;
    client.connectToServer(path());
    ASSERT_TRUE(client.waitForConnected(1000));
    client.write(given.bytes);
    client.waitForBytesWritten(1000);
    if (given.hangsUp)
        client.disconnectFromServer();
    // The end shows in two ways. A client that hung up is disconnected already, so only the signal
    // tells that its request was handled. Otherwise the first closes the connection when it is
    // done, and the count checked next is final even where it should be 0. The 5 s must outlast
    // the time the first grants a stalled request.
    const auto over = [&] {
        return given.hangsUp ? !reopen.isEmpty() : client.state() == QLocalSocket::UnconnectedState;
    };
    ASSERT_TRUE(waitUntil(over, 5s));
    ASSERT_EQ(reopen.size(), given.reopens ? 1 : 0);
    if (given.reopens) {
        EXPECT_EQ(reopen.at(0).at(0).value<LaunchActivation>(), *given.reopens);
    }
}

// An empty line ends a request. A bad value is dropped alone: one with a control byte leaves the
// token t-1 in place, and one of 600 bytes still leaves a plain reopen. A request of 3028 bytes in
// total is refused whole, as is one whose first line is not exactly "reopen", case included.
INSTANTIATE_TEST_SUITE_P(
    Socket, Requests,
    ::testing::Values(
        Request{"FromAnEarlierQuorvel", "reopen\n", true, LaunchActivation()},
        Request{"CutShort", "reopen\nDESKTOP_STARTUP_ID=host-1_TIME5", true, LaunchActivation()},
        Request{"ValuesNoLauncherMakesAreLeftOut", "reopen\nDESKTOP_STARTUP_ID=bad\x01id\nXDG_ACTIVATION_TOKEN=t-1\n\n",
                false, LaunchActivation{{}, "t-1"}},
        Request{"OverlongValueIsLeftOut", "reopen\nDESKTOP_STARTUP_ID=" + QByteArray(600, 'a') + "\n\n", false,
                LaunchActivation()},
        Request{"LaterKeysAreSkipped", "reopen\nX-LATER=1\nDESKTOP_STARTUP_ID=host-1_TIME5\n\n", false,
                LaunchActivation{"host-1_TIME5", {}}},
        // A start that stalls is not waited for: what it asked for is done once its time is up.
        Request{"Stalled", "reopen\n", false, LaunchActivation()},
        Request{"OverlongRequest", "reopen\nDESKTOP_STARTUP_ID=" + QByteArray(3000, 'a') + "\n\n", false, std::nullopt},
        Request{"NotAReopen", "open\n\n", false, std::nullopt},
        Request{"ReopenOnlyFirst", "REOPEN\nreopen\n", false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminationSignals, SIGTERMAndSIGINTArriveOnTheEventLoop) {
    // Must exist before the signals are raised: by default either of them would end the test
    // process.
    TerminationSignals termination;
    QSignalSpy requests(&termination, &TerminationSignals::terminationRequested);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_TRUE(waitUntil([&] { return requests.size() == 2; }));
    EXPECT_EQ(requests.at(0).at(0).toInt(), SIGTERM);
    EXPECT_EQ(requests.at(1).at(0).toInt(), SIGINT);
}

} // namespace
