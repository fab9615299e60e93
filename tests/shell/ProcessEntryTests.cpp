#include "Shell/SingleInstance.hpp"
#include "Shell/TerminationSignals.hpp"

#include "support/RunTask.hpp"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class Instances : public ::testing::Test {
protected:
    QString path() const { return folder.filePath(QStringLiteral("quorvel.socket")); }
    QTemporaryDir folder;
};

TEST_F(Instances, ASecondStartAsksTheFirstToComeForward) {
    SingleInstance first(path());
    ASSERT_TRUE(first.listen());
    QSignalSpy reopen(&first, &SingleInstance::reopenRequested);

    SingleInstance second(path());
    EXPECT_TRUE(second.forwardToRunning());
    ASSERT_TRUE(waitUntil([&] { return reopen.size() == 1; }));
}

TEST_F(Instances, WithNobodyListeningTheStartGoesAhead) {
    SingleInstance alone(path());
    EXPECT_FALSE(alone.forwardToRunning());
    EXPECT_TRUE(alone.listen());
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

    SingleInstance next(path());
    EXPECT_FALSE(next.forwardToRunning());
    ASSERT_TRUE(next.listen());
    QSignalSpy reopen(&next, &SingleInstance::reopenRequested);
    EXPECT_TRUE(SingleInstance(path()).forwardToRunning());
    EXPECT_TRUE(waitUntil([&] { return reopen.size() == 1; }));
}

TEST_F(Instances, AnyOtherMessageIsIgnored) {
    SingleInstance first(path());
    ASSERT_TRUE(first.listen());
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
