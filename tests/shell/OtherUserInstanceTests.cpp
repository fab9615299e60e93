// Another local user can neither stop this user's start nor reach it: with no runtime folder of the user's own the
// lock and socket go to a private folder, a lock file of someone else's is not deferred to, and the socket talks
// only to processes of the same user. The other user is a child of the test that drops to "nobody", which only
// the superuser can make; elsewhere the tests say so and skip.

#include "Shell/SingleInstance.hpp"

#include "support/RunTask.hpp"
#include "support/SavedEnvironment.hpp"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A process of another local user, forked from the test; killed and reaped when it goes.
class OtherUser {
public:
    static std::optional<passwd> account() {
        if (::geteuid() != 0)
            return std::nullopt;
        const passwd* found = ::getpwnam("nobody");
        return found ? std::optional<passwd>(*found) : std::nullopt;
    }

    // Becomes that user and holds the lock at `lock` and listens on `socket` as a running Quorvel would; what it
    // receives is written to a pipe, read by received().
    static std::unique_ptr<OtherUser> holding(const QString& lock, const QString& socket) {
        return start([lock = QFile::encodeName(lock), socket = QFile::encodeName(socket)](int out) {
            const int held = ::open(lock.constData(), O_RDWR | O_CREAT, 0600);
            if (held < 0 || ::flock(held, LOCK_EX | LOCK_NB) != 0)
                return 1;
            const int listener = listenAt(socket);
            if (listener < 0 || ::write(out, "+", 1) != 1)
                return 1;
            for (;;) {
                const int client = ::accept(listener, nullptr, nullptr);
                char buffer[512];
                for (ssize_t n; client >= 0 && (n = ::read(client, buffer, sizeof buffer)) > 0;)
                    (void)::write(out, buffer, std::size_t(n));
                ::close(client);
            }
        });
    }

    // Becomes that user, sends `request` to the socket at `socket` (the pipe says once it has), waits for it to hang
    // up and ends.
    static std::unique_ptr<OtherUser> sending(const QString& socket, const QByteArray& request) {
        return start([socket = QFile::encodeName(socket), request](int out) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socket.constData(), sizeof address.sun_path - 1);
            std::signal(SIGPIPE, SIG_IGN); // the request may be refused before it is written
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                return 1;
            (void)::write(fd, request.constData(), std::size_t(request.size()));
            ::shutdown(fd, SHUT_WR);
            (void)::write(out, "+", 1);
            char ignored;
            while (::read(fd, &ignored, 1) > 0) {
            }
            return 0;
        });
    }

    ~OtherUser() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_out);
    }

    // True once it is ready (holding), or has sent its request (sending).
    bool ready() {
        pollfd wait{m_out, POLLIN, 0};
        char mark = 0;
        return ::poll(&wait, 1, 10'000) == 1 && ::read(m_out, &mark, 1) == 1 && mark == '+';
    }
    // What it has received so far.
    QByteArray received() {
        QByteArray bytes;
        char buffer[512];
        for (pollfd wait{m_out, POLLIN, 0}; ::poll(&wait, 1, 0) == 1;) {
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.append(buffer, n);
        }
        return bytes;
    }

private:
    template <typename Act> static std::unique_ptr<OtherUser> start(Act act) {
        const auto user = account();
        int pipe[2];
        if (!user || ::pipe(pipe) != 0)
            return nullptr;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipe[0]);
            if (::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0)
                ::_exit(2);
            ::_exit(act(pipe[1]));
        }
        ::close(pipe[1]);
        auto other = std::unique_ptr<OtherUser>(new OtherUser);
        other->m_pid = pid;
        other->m_out = pipe[0];
        return other;
    }

    static int listenAt(const QByteArray& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(path, 0777) != 0 ||
            ::listen(fd, 8) != 0)
            return -1;
        return fd;
    }

    pid_t m_pid = -1;
    int m_out = -1;
};

class OtherUserInstances : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OtherUser::account())
            GTEST_SKIP() << "needs the superuser, to act as a second local user (\"nobody\") in a forked child";
        // A shared temporary folder, as /tmp is, that this test owns.
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()), 01777), 0);
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(shared.path()));
    }
    QString inShared(const QString& name) const { return shared.filePath(name); }
    // The runtime folder Qt falls back to without XDG_RUNTIME_DIR, made first by the other user: Qt then has none.
    void takeQtFallback() {
        const QString fallback =
            inShared(QStringLiteral("runtime-") + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
        ASSERT_TRUE(QDir().mkpath(fallback));
        giveAway(fallback);
    }
    // Made by the other user, as they can in a shared folder.
    static void giveAway(const QString& path) {
        const auto user = OtherUser::account();
        ASSERT_EQ(::chown(QFile::encodeName(path), user->pw_uid, user->pw_gid), 0);
    }

    SavedEnvironment saved{"XDG_RUNTIME_DIR", "TMPDIR"};
    QTemporaryDir shared;
};

// With no runtime folder, the folder Qt would fall back to belongs to the other user, who holds the lock and listens
// where a shared fallback would put them.
TEST_F(OtherUserInstances, AnotherUsersLockAndSocketInTheSharedFolderDoNotStopTheStart) {
    takeQtFallback();
    auto other =
        OtherUser::holding(inShared(QStringLiteral("quorvel.lock")), inShared(QStringLiteral("quorvel.socket")));
    ASSERT_TRUE(other && other->ready());

    const QString folder = SingleInstance::defaultFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_NE(QDir(folder), QDir(shared.path()));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    SingleInstance instance(folder);
    EXPECT_EQ(instance.start(LaunchActivation{"our-startup-id", {}}, 1s), SingleInstance::Start::first);
    EXPECT_EQ(other->received(), QByteArray()) << "the other user heard this start";
}

// The private folder's name is taken by the other user: the start runs on its own rather than use it.
TEST_F(OtherUserInstances, APrivateFolderNameTakenByAnotherUserIsNotUsed) {
    const QString taken = inShared(QStringLiteral("quorvel-") + QString::number(::geteuid()));
    ASSERT_TRUE(QDir().mkpath(taken));
    giveAway(taken);
    ASSERT_EQ(::chmod(QFile::encodeName(taken), 0700), 0);
    takeQtFallback();
    EXPECT_TRUE(SingleInstance::defaultFolder().isEmpty());
    SingleInstance instance(SingleInstance::defaultFolder());
    EXPECT_EQ(instance.start(1s), SingleInstance::Start::first);
}

// A folder open to others, where the other user put a lock and a socket of theirs: neither is taken for this user's
// running instance.
TEST_F(OtherUserInstances, ALockFileOfAnotherUserIsNotDeferredTo) {
    auto other =
        OtherUser::holding(inShared(QStringLiteral("quorvel.lock")), inShared(QStringLiteral("quorvel.socket")));
    ASSERT_TRUE(other && other->ready());
    SingleInstance instance(shared.path());
    EXPECT_EQ(instance.start(LaunchActivation{"our-startup-id", {}}, 1s), SingleInstance::Start::first);
    EXPECT_EQ(other->received(), QByteArray()) << "the other user heard this start";
}

TEST_F(OtherUserInstances, ASocketAnsweredByAnotherUserIsNotSentTo) {
    QTemporaryDir folder;
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()), 0777), 0);
    auto other = OtherUser::holding(folder.filePath(QStringLiteral("elsewhere.lock")),
                                    folder.filePath(QStringLiteral("quorvel.socket")));
    ASSERT_TRUE(other && other->ready());
    // This user's lock, held by a start of this user's that is not listening.
    SingleInstance holder(folder.path());
    ASSERT_TRUE(holder.claim());
    EXPECT_EQ(SingleInstance(folder.path()).start(LaunchActivation{"our-startup-id", {}}, 300ms),
              SingleInstance::Start::unanswered);
    EXPECT_EQ(other->received(), QByteArray()) << "the other user heard this start";
}

// The running instance's socket made reachable for the other user: their request is not taken; this user's is.
TEST_F(OtherUserInstances, ARequestFromAnotherUserIsNotTaken) {
    QTemporaryDir folder;
    SingleInstance running(folder.path());
    ASSERT_EQ(running.start(1s), SingleInstance::Start::first);
    QSignalSpy reopen(&running, &SingleInstance::reopenRequested);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(running.socketPath()), 0777), 0);

    auto other = OtherUser::sending(running.socketPath(), "reopen\nDESKTOP_STARTUP_ID=theirs\n\n");
    ASSERT_TRUE(other && other->ready()) << "the other user could not reach the socket";
    EXPECT_EQ(SingleInstance(folder.path()).start(LaunchActivation{"ours", {}}, 2s), SingleInstance::Start::forwarded);
    ASSERT_TRUE(waitUntil([&] { return !reopen.isEmpty(); }));
    for (const auto& arguments : reopen)
        EXPECT_EQ(arguments.at(0).value<LaunchActivation>().startupId, QByteArray("ours"));
}

} // namespace
