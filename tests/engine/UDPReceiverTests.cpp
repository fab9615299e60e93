#include "Engine/UDPReceiver.hpp"
#include "Runtime/SerialQueue.hpp"
#include "VarnelCore/Mappings.hpp"

#include "support/LoopbackSocket.hpp"
#include "support/OSCBytes.hpp"
#include "support/RunTask.hpp"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Event = UDPReceiver::Event;

void PrintTo(const Event& event, std::ostream* out) {
    if (const auto* m = std::get_if<UDPReceiver::Messages>(&event)) {
        *out << "messages[";
        for (const OSCMessage& message : m->messages)
            *out << message.address.toStdString()
                 << (message.singleInteger ? " " + std::to_string(*message.singleInteger) : "") << ";";
        *out << "] dropped " << m->dropped;
    } else if (const auto* r = std::get_if<UDPReceiver::Rejected>(&event)) {
        *out << "rejected \"" << r->text.toStdString() << "\" dropped " << r->dropped;
    } else {
        *out << "failed \"" << std::get<UDPReceiver::Failed>(event).text.toStdString() << "\"";
    }
}

namespace {

using namespace OSCBytes;

// An NTP time tag an hour after the real present.
quint64 anHourFromNow() {
    return static_cast<quint64>(QDateTime::currentSecsSinceEpoch() + 2208988800LL + 3600) << 32;
}

UDPReceiver::Messages cues(std::initializer_list<OSCMessage> messages, qint64 dropped = 0) {
    return {QList<OSCMessage>(messages), dropped};
}

// The events in arrival order: `count` of them, or fewer when the stream ends first.
QCoro::Task<std::vector<Event>> take(std::shared_ptr<UDPReceiver::Events> events, std::size_t count) {
    std::vector<Event> taken;
    while (taken.size() < count) {
        auto event = co_await events->next();
        if (!event)
            break;
        taken.push_back(std::move(*event));
    }
    co_return taken;
}

std::vector<Event> takeAll(std::shared_ptr<UDPReceiver::Events> events) {
    return runTask(take(std::move(events), std::numeric_limits<std::size_t>::max()), {.timeout = 5s});
}

Event next(const UDPReceiver& receiver) {
    const auto taken = runTask(take(receiver.events(), 1), {.timeout = 5s});
    if (taken.empty())
        throw std::runtime_error("The event stream ended.");
    return taken.front();
}

// Waits with the main thread blocked: no event loop runs, so nothing takes events off the stream.
bool waitBlocked(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The descriptor of this process bound to 127.0.0.1:port, found by asking every open descriptor.
int descriptorBoundTo(quint16 port) {
    for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
        const int descriptor = entry.toInt();
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port)
            return descriptor;
    }
    return -1;
}

qsizetype openDescriptors() {
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

TEST(UDPReceiver, DeliversARealDatagramDecoded) {
    UDPReceiver receiver(0);
    LoopbackSocket sender;
    EXPECT_TRUE(sender.send(message("/keynote/slide", ",i", u32(7)), receiver.port()));
    EXPECT_EQ(next(receiver), Event(cues({{"/keynote/slide", 7}})));
}

TEST(UDPReceiver, BindsTheLoopbackAddressOnly) {
    UDPReceiver receiver(0);
    const int descriptor = descriptorBoundTo(receiver.port());
    ASSERT_GE(descriptor, 0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_TRUE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(::fcntl(descriptor, F_GETFL) & O_NONBLOCK);
}

struct DatagramCase {
    const char* name;
    QByteArray datagram;
    Event expected;
};

class UDPReceiverDatagrams : public ::testing::TestWithParam<DatagramCase> {};

TEST_P(UDPReceiverDatagrams, BecomeOneEventEach) {
    UDPReceiver receiver(0);
    LoopbackSocket sender;
    EXPECT_TRUE(sender.send(GetParam().datagram, receiver.port()));
    EXPECT_EQ(next(receiver), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, UDPReceiverDatagrams, ::testing::Values(
    DatagramCase{"ZeroLength", {}, UDPReceiver::Rejected{"Malformed OSC packet", 0}},
    DatagramCase{"EmptyBundle", bundle(1, {}), cues({})},
    DatagramCase{"Bundle", bundle(1, {message("/a"), message("/b", ",i", u32(0xFFFFFFFF))}),
                 cues({{"/a", std::nullopt}, {"/b", -1}})},
    DatagramCase{"FutureBundle", bundle(anHourFromNow(), {message("/a")}), UDPReceiver::Rejected{"Future OSC bundle discarded", 0}},
    DatagramCase{"UnsupportedTag", message("/a", ",x"), UDPReceiver::Rejected{"Unsupported OSC type tag", 0}},
    DatagramCase{"Largest", message("/big", ",b", u32(65507 - 16 - 3) + QByteArray(65507 - 16 - 3, 'x')) + QByteArray(3, '\0'),
                 UDPReceiver::Rejected{"Malformed OSC packet", 0}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(UDPReceiver, APortInUseGivesTheBindTextAndLeavesNothingOpen) {
    LoopbackSocket holder;
    ASSERT_TRUE(holder.isBound());
    runTask(UDPReceiver::queue().run([] {})); // earlier receivers have closed their sockets
    const qsizetype before = openDescriptors();
    try {
        UDPReceiver receiver(holder.port());
        FAIL() << "bound a port that is in use";
    } catch (const InvalidSettings& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Bind 127.0.0.1:%1: Address already in use.").arg(holder.port()));
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(UDPReceiver, AFloodWhileTheMainThreadIsBusyKeepsTheOldest32AndDeliversTheCountOnceThereIsRoom) {
    UDPReceiver receiver(0);
    const auto events = receiver.events();
    LoopbackSocket sender;
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(sender.send(message("/flood/" + QByteArray::number(i)), receiver.port()));
    ASSERT_TRUE(waitBlocked([&] { return events->droppedCount() == 8; }));
    EXPECT_TRUE(sender.send(message("/flood/late"), receiver.port()));
    ASSERT_TRUE(waitBlocked([&] { return events->droppedCount() == 9; }));

    const auto kept = runTask(take(events, 32), {.timeout = 5s});
    ASSERT_EQ(kept.size(), 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(kept[i], Event(cues({{QStringLiteral("/flood/%1").arg(i), std::nullopt}}))) << i;

    // The flood has ended: its count comes alone, in an event with no messages, without waiting for a datagram.
    // The datagrams after it start again from zero.
    EXPECT_EQ(next(receiver), Event(cues({}, 9)));
    EXPECT_TRUE(sender.send(QByteArray(), receiver.port()));
    EXPECT_EQ(next(receiver), Event(UDPReceiver::Rejected{"Malformed OSC packet", 0}));
    EXPECT_TRUE(sender.send(message("/after"), receiver.port()));
    EXPECT_EQ(next(receiver), Event(cues({{"/after", std::nullopt}})));
}

// A sender that stamps each bundle with its own present, as liblo's time() does: the stamp is a moment before the
// receiver reads its clock, so every bundle is due.
TEST(UDPReceiver, BundlesStampedWithTheSendersPresentAreDue) {
    UDPReceiver receiver(0);
    LoopbackSocket sender;
    constexpr int bundles = 200;
    for (int i = 0; i < bundles; ++i) {
        const auto stamp = OSC::ntpTime(std::chrono::system_clock::now());
        ASSERT_TRUE(stamp);
        EXPECT_TRUE(sender.send(bundle(*stamp, {message("/now")}), receiver.port()));
        // Taken one at a time, so none is lost to a full stream.
        EXPECT_EQ(next(receiver), Event(cues({{"/now", std::nullopt}}))) << i;
    }
}

// Every datagram of a flood is delivered, refused or counted: those the full stream refused and those the kernel
// dropped from a full socket buffer alike, the last of them without a further datagram.
TEST(UDPReceiver, EveryDatagramOfAFloodIsDeliveredRefusedOrCounted) {
    UDPReceiver receiver(0);
    const auto events = receiver.events();
    LoopbackSocket sender;
    // The receiver queue is held while the flood is sent, so the socket's buffer fills and the kernel drops the rest.
    std::atomic<bool> held{true};
    UDPReceiver::queue().post([&] {
        while (held)
            std::this_thread::sleep_for(1ms);
    });
    constexpr qint64 sent = 20000;
    for (int i = 0; i < sent; ++i)
        ASSERT_TRUE(sender.send(i % 10 == 0 ? QByteArray("bad!") : message("/flood/" + QByteArray::number(i)),
                                receiver.port()));
    held = false;

    struct Totals {
        qint64 delivered = 0;
        qint64 refused = 0;
        qint64 counted = 0;
        qint64 all() const { return delivered + refused + counted; }
    };
    const auto tally = [](std::shared_ptr<UDPReceiver::Events> events) -> QCoro::Task<Totals> {
        Totals totals;
        while (totals.all() < sent) {
            const auto event = co_await events->next();
            if (!event)
                break;
            if (const auto* messages = std::get_if<UDPReceiver::Messages>(&*event)) {
                totals.counted += messages->dropped;
                totals.delivered += messages->messages.isEmpty() ? 0 : 1;
            } else if (const auto* rejected = std::get_if<UDPReceiver::Rejected>(&*event)) {
                totals.counted += rejected->dropped;
                ++totals.refused;
            }
        }
        co_return totals;
    };
    const Totals totals = runTask(tally(events), {.timeout = 10s});
    EXPECT_EQ(totals.all(), sent);
    EXPECT_GT(totals.delivered, 0);
    EXPECT_GT(totals.refused, 0);
    // More were counted than the stream refused: the kernel's drops are among them.
    EXPECT_GT(totals.counted, static_cast<qint64>(events->droppedCount()));
}

TEST(UDPReceiver, CancellingDeliversWhatIsQueuedThenEndsAndClosesTheSocket) {
    auto receiver = std::make_unique<UDPReceiver>(0);
    const quint16 port = receiver->port();
    const auto events = receiver->events();
    LoopbackSocket sender;
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(sender.send(message("/queued/" + QByteArray::number(i)), port));
    ASSERT_TRUE(waitBlocked([&] { return events->droppedCount() == 8; }));

    receiver->cancel();
    receiver->cancel();
    const auto delivered = takeAll(events);
    EXPECT_EQ(delivered.size(), 32u);
    EXPECT_TRUE(events->isFinished());
    EXPECT_EQ(descriptorBoundTo(port), -1);

    // The port is free again, and nothing more comes from the old stream.
    receiver.reset();
    UDPReceiver again(port);
    EXPECT_TRUE(sender.send(message("/again"), port));
    EXPECT_EQ(next(again), Event(cues({{"/again", std::nullopt}})));
    EXPECT_TRUE(takeAll(events).empty());
}

TEST(UDPReceiver, ReleasingTheReceiverEndsTheStreamAndClosesTheSocket) {
    auto receiver = std::make_unique<UDPReceiver>(0);
    const auto events = receiver->events();
    const quint16 port = receiver->port();
    receiver.reset();
    EXPECT_TRUE(takeAll(events).empty());
    EXPECT_TRUE(events->isFinished());
    EXPECT_EQ(descriptorBoundTo(port), -1);
}

TEST(UDPReceiver, AReadErrorIsReportedOnceAndEndsTheStream) {
    UDPReceiver receiver(0);
    const int descriptor = descriptorBoundTo(receiver.port());
    ASSERT_GE(descriptor, 0);
    // Put something that is not a socket under the receiver: the next read fails.
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::dup2(null, descriptor), descriptor);
    ::close(null);
    UDPReceiver::queue().post([] {}); // wakes the queue so it watches the new descriptor
    const auto events = takeAll(receiver.events());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front(), Event(UDPReceiver::Failed{"Receive UDP: Socket operation on non-socket."}));
}

TEST(UDPReceiver, ReceivesCuesSentByLiblosOscsend) {
    const QString oscsend = QStandardPaths::findExecutable(QStringLiteral("oscsend"));
    if (oscsend.isEmpty())
        GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    UDPReceiver receiver(0);
    const auto send = [&](const QStringList& arguments) {
        QProcess process;
        process.start(oscsend, QStringList{"127.0.0.1", QString::number(receiver.port())} + arguments);
        ASSERT_TRUE(process.waitForFinished(5000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    };
    send({"/keynote/next"});
    send({"/keynote/slide", "i", "12"});
    send({"/spotify/play", "sf", "spotify:track:x", "0.5"});
    const auto events = runTask(take(receiver.events(), 3), {.timeout = 5s});
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], Event(cues({{"/keynote/next", std::nullopt}})));
    EXPECT_EQ(events[1], Event(cues({{"/keynote/slide", 12}})));
    EXPECT_EQ(events[2], Event(cues({{"/spotify/play", std::nullopt}})));
}

} // namespace
