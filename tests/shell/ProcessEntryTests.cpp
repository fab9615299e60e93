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
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class Instances : public ::testing::Test {
protected:
    QString path() const { return folder.filePath(QStringLiteral("quorvel.socket")); }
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

    SingleInstance::Start second = SingleInstance::Start::first;
    std::unique_ptr<QThread> racer(QThread::create([&] { second = SingleInstance(folder.path()).start(5s); }));
    racer->start();
    QThread::msleep(600);
    EXPECT_FALSE(QFileInfo::exists(path())) << "the second start listened";
    ASSERT_TRUE(first.listen());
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
    std::memcpy(address.sun_path, name.constData(), std::min<std::size_t>(name.size(), sizeof address.sun_path - 1));
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);

    SingleInstance next(folder.path());
    ASSERT_EQ(next.start(), SingleInstance::Start::first);
    QSignalSpy reopen(&next, &SingleInstance::reopenRequested);
    EXPECT_EQ(SingleInstance(folder.path()).start(), SingleInstance::Start::forwarded);
    EXPECT_TRUE(waitUntil([&] { return reopen.size() == 1; }));
}

TEST_F(Instances, AnyOtherMessageIsIgnored) {
    SingleInstance first(folder.path());
    ASSERT_EQ(first.start(), SingleInstance::Start::first);
    QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
    QLocalSocket client;
    client.connectToServer(path());
    ASSERT_TRUE(client.waitForConnected(1000));
    client.write("REOPEN\nreopen\n");
    client.waitForBytesWritten(1000);
    waitUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }, std::chrono::seconds(2));
    EXPECT_EQ(reopen.size(), 0);
}

TEST(TerminationSignals, SIGTERMAndSIGINTArriveOnTheEventLoop) {
    TerminationSignals termination;
    QSignalSpy requests(&termination, &TerminationSignals::terminationRequested);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_TRUE(waitUntil([&] { return requests.size() == 2; }));
    EXPECT_EQ(requests.at(0).at(0).toInt(), SIGTERM);
    EXPECT_EQ(requests.at(1).at(0).toInt(), SIGINT);
}

} // namespace
