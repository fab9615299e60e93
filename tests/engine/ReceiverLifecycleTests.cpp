/*
 * Follows the receiver from start to stop with real UDP datagrams on the loopback address. A
 * datagram is read away from the main thread, waits in a bounded stream, and becomes a cue and
 * perhaps a job once the main thread handles events. The tests use that split: they block the main
 * thread to fill the stream, or wait until a cue or the stopped state appears. Cues are listed
 * newest first, while logTexts runs oldest first. A port can be set only while the receiver is
 * stopped.
 */
#include "DispatchTestAccess.hpp"

#include "support/LoopbackSocket.hpp"

#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using Status = CueActivity::Status;
using Listener = VarnelModel::Listener;

namespace {

const QString nextAddress = QStringLiteral("/keynote/next");

// A model whose receiver listens on a real loopback port.
class ReceiverTest : public ModelTest {
protected:
    LoopbackSocket sender;
    quint16 port = 0;

    void SetUp() override {
        makeModel();
        usePort(LoopbackSocket::freePort());
    }

    // Stopping takes several turns of the event loop, so this waits for the stopped state before
    // the base fixture takes down what the receiver still uses.
    void TearDown() override {
        if (model) {
            model->stop();
            waitUntil([this] { return model->listener() == Listener::stopped; });
        }
        ModelTest::TearDown();
    }

    // Call this while the receiver is stopped: the model refuses a port change otherwise, and save
    // would throw.
    void usePort(quint16 chosen) {
        port = chosen;
        auto settings = model->settings();
        settings.port = port;
        model->save(settings);
    }

    void send(const QByteArray& datagram) { ASSERT_TRUE(sender.send(datagram, port)); }

    int count(const QString& text) const { return logTexts().count(text); }

    // Keeps the main thread busy until the receiver queue has read everything sent: `dropped` counts the events
    // the full stream refused.
    void waitWithoutEventsUntilDropped(std::uint64_t dropped) {
        const auto events = DispatchTestAccess::receiver(*model)->events();
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // Sleeps rather than handling events. A waitUntil here would let the main thread empty the
        // stream, and nothing would be dropped.
        while (events->droppedCount() < dropped && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        // Wants the exact number, so both a timeout with too few drops and a stream that refused
        // too many fail here.
        ASSERT_EQ(events->droppedCount(), dropped);
    }
};

TEST_F(ReceiverTest, ARealDatagramOpensACueAndRunsItsMapping) {
    model->start();
    ASSERT_EQ(model->listener(), Listener::listening);
    EXPECT_EQ(logTexts().last(), QStringLiteral("Listening on 127.0.0.1:%1 (UDP).").arg(port));

    send(osc::message(nextAddress.toUtf8()));
    // The size is tested first because front() on an empty list is not allowed.
    ASSERT_TRUE(
        waitUntil([this] { return !model->cues().isEmpty() && model->cues().front().status == Status::completed; }));
    const auto& cue = model->cues().front();
    EXPECT_EQ(cue.address, nextAddress);
    EXPECT_EQ(cue.name, displayTitle(Action::keynoteNext));
    EXPECT_EQ(model->cues().size(), 1);
}

TEST_F(ReceiverTest, StartingTwiceOpensOneSocket) {
    model->start();
    const auto first = DispatchTestAccess::receiver(*model);
    model->start();
    // The same receiver object and a single log line show that the second start neither replaced
    // nor reopened the socket.
    EXPECT_EQ(DispatchTestAccess::receiver(*model), first);
    EXPECT_EQ(count(QStringLiteral("Listening on 127.0.0.1:%1 (UDP).").arg(port)), 1);
}

TEST_F(ReceiverTest, APortHeldByAnotherProgramLeavesTheReceiverStoppedWithTheBindText) {
    // This socket keeps its port bound for the whole test, so the model's own bind must fail.
    LoopbackSocket holder;
    ASSERT_TRUE(holder.isBound());
    usePort(holder.port());
    model->start();

    // The expected text is built from the system's message for EADDRINUSE, so it matches whatever
    // wording or language the platform uses.
    const auto expected =
        QStringLiteral("Bind 127.0.0.1:%1: %2.").arg(port).arg(QString::fromLocal8Bit(strerror(EADDRINUSE)));
    EXPECT_EQ(model->listener(), Listener::stopped);
    EXPECT_EQ(model->receiverError(), expected);
    EXPECT_EQ(logTexts().last(), QStringLiteral("Receiver failed · ") + expected);
    EXPECT_FALSE(model->receiverPort());

    // The next start clears the error.
    usePort(LoopbackSocket::freePort());
    model->start();
    EXPECT_EQ(model->listener(), Listener::listening);
    EXPECT_EQ(model->receiverError(), std::nullopt);
}

// With the main thread busy, the stream keeps the oldest 32 datagrams; the 8 after them are lost and counted, and
// once the flood has ended the count is logged as soon as the stream has room, without waiting for another cue.
TEST_F(ReceiverTest, AFloodWhileTheMainThreadIsBusyKeepsTheOldest32AndReportsTheRestWhenItEnds) {
    model->start();
    drainMainThread(); // the read source is active
    // Of 40 datagrams the stream holds 32, numbers 0 to 31, and refuses the remaining 8, numbers
    // 32 to 39.
    for (int i = 0; i < 40; ++i)
        send(osc::message(QByteArray("/flood/") + QByteArray::number(i)));
    waitWithoutEventsUntilDropped(8);

    const auto busy = QStringLiteral("Receiver busy. Dropped 8 UDP packets.");
    // Waits for the cues and the report together, since the report is logged after the last kept
    // cue.
    ASSERT_TRUE(waitUntil([&] { return model->cues().size() == 32 && count(busy) == 1; }));
    drainMainThread();
    EXPECT_EQ(model->cues().size(), 32);
    // Newest first, so the last entry is the first datagram sent and the front one is number 31,
    // the last that fitted.
    EXPECT_EQ(model->cues().last().address, QStringLiteral("/flood/0"));
    EXPECT_EQ(model->cues().front().address, QStringLiteral("/flood/31"));
    const auto texts = logTexts();
    EXPECT_EQ(texts.last(), busy); // after the kept cues
    EXPECT_EQ(texts.count(QStringLiteral("Unknown OSC address · /flood/31")), 1);

    // The next cue carries no count of its own.
    send(osc::message("/after"));
    // The 32 kept cues and this one make 33. The drop count was reset when it was reported, so the
    // line must not appear again, nor as a count of zero.
    ASSERT_TRUE(waitUntil([this] { return model->cues().size() == 33; }));
    drainMainThread();
    EXPECT_EQ(logTexts().last(), QStringLiteral("Unknown OSC address · /after"));
    EXPECT_EQ(count(busy), 1);
    EXPECT_FALSE(logTexts().join('\n').contains(QStringLiteral("Dropped 0")));
}

// Events still in the stream when the stop begins are neither dispatched nor reported, drop counts included.
TEST_F(ReceiverTest, EventsWaitingWhenTheStopBeginsAreDroppedUnreported) {
    model->start();
    drainMainThread();
    // 34 datagrams are two more than the stream holds, so the stop finds both 32 waiting events
    // and an unreported count of 2.
    for (int i = 0; i < 34; ++i)
        send(osc::message("/late"));
    waitWithoutEventsUntilDropped(2);
    model->stop();
    EXPECT_EQ(model->listener(), Listener::stopping);
    ASSERT_TRUE(waitUntil([this] { return model->listener() == Listener::stopped; }));
    // Gives leftover events a last chance to be dispatched before the test checks that none were.
    drainMainThread();

    EXPECT_TRUE(model->cues().isEmpty());
    EXPECT_EQ(count(QStringLiteral("Receiver stopped.")), 1);
    EXPECT_FALSE(logTexts().join('\n').contains(QStringLiteral("Receiver busy")));
    EXPECT_FALSE(model->receiverPort());
}

// Stopping with OSC work waiting skips it, keeps the manual test, logs the discard and the stop once, renews the
// mask generation and cancels the mask for the stop and again for the end.
TEST_F(ReceiverTest, StoppingWithWorkQueuedDiscardsTheOSCJobsAndLogsTheStopOnce) {
    // The first command stays in progress until released, which keeps the jobs behind it in the
    // queue.
    fakes.holdCommands = true;
    model->start();
    // One bundle carries the four messages, so they arrive in one datagram and in a fixed order.
    send(osc::bundle({osc::message("/keynote/next"), osc::message("/keynote/previous"), osc::message("/keynote/next"),
                      osc::message("/keynote/previous")}));
    ASSERT_TRUE(waitUntil([this] { return model->cues().size() == 4; }));
    ASSERT_EQ(model->jobs().size(), 3u); // the first runs, held
    // Tested by hand, so this job does not come from OSC; it is the one that must survive the
    // stop.
    model->test(*model->table().find(nextAddress), std::nullopt, false);
    ASSERT_EQ(model->jobs().size(), 4u);
    const auto generation = model->transitionMaskGeneration();
    // Forgets the calls made so far, so the mask cancels compared below belong to the stop.
    fakes.calls.clear();

    model->stop();
    model->stop(); // does nothing while stopping
    EXPECT_NE(model->transitionMaskGeneration(), generation);
    ASSERT_EQ(model->jobs().size(), 1u);
    EXPECT_FALSE(model->jobs().front().fromOSC);
    // Entries 0 to 2 are the three newest cues, whose jobs were still queued. Entry 3 is the first
    // message, which was already running and is left to finish.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(model->cues().at(i).status, Status::skipped);
        EXPECT_EQ(model->cues().at(i).detail, QStringLiteral("Receiver stopped."));
    }
    EXPECT_EQ(model->cues().at(3).status, Status::running);
    EXPECT_EQ(count(QStringLiteral("Discarded 3 queued OSC actions.")), 1);

    ASSERT_TRUE(waitUntil([this] { return model->listener() == Listener::stopped; }));
    // Stopping a receiver that has already stopped must not log a second line or cancel the mask
    // again.
    model->stop();
    drainMainThread();
    EXPECT_EQ(count(QStringLiteral("Receiver stopped.")), 1);
    EXPECT_EQ(
        fakes.calls.filter(QStringLiteral("mask.cancel")),
        (QStringList{QStringLiteral("mask.cancel receiver stopped"), QStringLiteral("mask.cancel receiver ended")}));
    // The running job finishes; the manual test still runs.
    fakes.holdCommands = false;
    fakes.release();
    ASSERT_TRUE(waitUntil([this] { return !fakes.heldCommands.empty() || model->jobs().empty(); }));
}

TEST_F(ReceiverTest, AReadFailureStopsTheReceiverWithItsText) {
    model->start();
    const auto text = QStringLiteral("Receive UDP: Bad file descriptor.");
    // Hands the failure straight to the model's event handling, so no socket has to break for
    // real.
    DispatchTestAccess::receive(*model, UDPReceiver::Failed{text});
    EXPECT_EQ(model->listener(), Listener::stopping);
    ASSERT_TRUE(waitUntil([this] { return model->listener() == Listener::stopped; }));
    EXPECT_EQ(model->receiverError(), text);
    const auto texts = logTexts();
    // The failure is logged first and the stop after it. The error text remains readable once the
    // receiver has stopped.
    EXPECT_EQ(texts.mid(texts.size() - 2),
              (QStringList{QStringLiteral("Receiver failed · ") + text, QStringLiteral("Receiver stopped.")}));
}

// A stream that ends without a stop (its failure lost to a full stream) reports the unexpected end.
TEST_F(ReceiverTest, AStreamThatEndsByItselfReportsAnUnexpectedEnd) {
    model->start();
    // Cancels the receiver behind the model's back. The model is still listening when the stream
    // ends, and that is how it tells this from a stop it asked for.
    DispatchTestAccess::receiver(*model)->cancel();
    ASSERT_TRUE(waitUntil([this] { return model->listener() == Listener::stopped; }));
    EXPECT_EQ(model->receiverError(), QStringLiteral("Receiver ended unexpectedly."));
    const auto texts = logTexts();
    EXPECT_EQ(texts.mid(texts.size() - 2),
              (QStringList{QStringLiteral("Receiver failed · Receiver ended unexpectedly."),
                           QStringLiteral("Receiver stopped.")}));
}

TEST_F(ReceiverTest, AnEmptyDatagramIsLoggedAsMalformedAndAnEmptyBundleLogsNothing) {
    model->start();
    send(QByteArray());
    ASSERT_TRUE(waitUntil([this] { return count(QStringLiteral("Malformed OSC packet")) == 1; }));
    const auto lines = model->log().size();
    send(osc::bundle({}));
    // The empty bundle leaves no trace to wait for, so a marker is sent after it. Once the
    // marker's cue exists, the bundle has been handled too.
    send(osc::message("/marker"));
    ASSERT_TRUE(waitUntil([this] { return model->cues().size() == 1; }));
    EXPECT_EQ(model->log().size(), lines + 1); // the marker's own line only
    EXPECT_EQ(model->listener(), Listener::listening);
}

TEST_F(ReceiverTest, ARejectedDatagramReportsItsDropsFirst) {
    model->start();
    // The rejected datagram brings along a count of 3 earlier drops. These happened before it, so
    // they are logged before it.
    DispatchTestAccess::receive(*model, UDPReceiver::Rejected{QStringLiteral("Malformed OSC packet"), 3});
    const auto texts = logTexts();
    EXPECT_EQ(texts.mid(texts.size() - 2), (QStringList{QStringLiteral("Receiver busy. Dropped 3 UDP packets."),
                                                        QStringLiteral("Malformed OSC packet")}));
}

// Cues sent by liblo's oscsend, a client this project did not write.
TEST_F(ReceiverTest, CuesFromOscsendAreRecorded) {
    const auto oscsend = QStandardPaths::findExecutable(QStringLiteral("oscsend"));
    if (oscsend.isEmpty())
        GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    model->start();
    // Sends one message through a new oscsend process. A failed ASSERT leaves this lambda only,
    // and the test continues.
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.start(oscsend, QStringList{QStringLiteral("127.0.0.1"), QString::number(port)} + arguments);
        ASSERT_TRUE(process.waitForFinished(5000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    };
    run({QStringLiteral("/keynote/goto"), QStringLiteral("i"), QStringLiteral("3")});
    // Waits for each cue before sending the next, because separate processes give no order of
    // their own and the checks below go by position.
    ASSERT_TRUE(waitUntil([this] { return model->cues().size() == 1; }));
    run({QStringLiteral("/keynote/goto"), QStringLiteral("s"), QStringLiteral("three")});
    ASSERT_TRUE(waitUntil([this] { return model->cues().size() == 2; }));
    run({QStringLiteral("/not/mapped")});
    ASSERT_TRUE(waitUntil([this] { return model->cues().size() == 3; }));
    // A cue appears before its job has ended, so the jobs are given time to finish before the
    // statuses are read.
    settle();

    const auto& cues = model->cues();
    // Newest first: entry 2 is the integer goto, entry 1 the one with text, entry 0 the unmapped
    // address.
    EXPECT_EQ(cues.at(2).address, QStringLiteral("/keynote/goto"));
    EXPECT_EQ(cues.at(2).status, Status::completed);
    // The address is mapped, but "three" was sent as a string, so the cue fails with advice
    // instead of counting as unknown.
    EXPECT_EQ(cues.at(1).status, Status::failed);
    EXPECT_EQ(cues.at(1).detail, QStringLiteral("Supply a positive OSC integer slide number."));
    EXPECT_EQ(cues.at(0).status, Status::unknown);
    EXPECT_EQ(cues.at(0).name, std::nullopt);
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Unknown OSC address · /not/mapped")));
    // The slide number from the datagram reaches the command that was run.
    EXPECT_TRUE(fakes.calls.filter(QStringLiteral("run ")).front().contains(QStringLiteral("3")));
}

} // namespace
