// g++ 12 reports the move of an event out of the stream, once inlined into the event loop's coroutine frame, as
// possibly uninitialised; it is initialised on every path. The warning is silenced for this file alone.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "Engine/VarnelModel.hpp"

#include "Runtime/MainThread.hpp"
#include "Runtime/TaskHandle.hpp"

#include <QPointer>

// The receiver's lifecycle: opening it on the settings' port, the loop that takes its events on the main thread,
// failures and drop reports, and the orderly stop.

namespace {

const QString failedPrefix = QStringLiteral("Receiver failed · ");
const QString endedUnexpectedly = QStringLiteral("Receiver ended unexpectedly.");

// Other main-thread work gets its turn after this many events in a row rather than after each: a turn of the event
// loop per datagram was the main thread's largest cost in a flood. An empty stream suspends the loop anyway.
constexpr int eventsPerTurn = 16;

} // namespace

std::optional<quint16> VarnelModel::receiverPort() const {
    if (!m_receiver)
        return std::nullopt;
    return m_receiver->port();
}

void VarnelModel::start() {
    if (m_quitting || m_listener != Listener::stopped)
        return;
    setReceiverError(std::nullopt);
    const auto port = static_cast<quint16>(settings().port);
    try {
        m_receiver = std::make_shared<UDPReceiver>(port);
    } catch (const InvalidSettings& error) {
        setReceiverError(error.message());
        record(failedPrefix + error.message());
        return;
    }
    setListener(Listener::listening);
    record(QStringLiteral("Listening on 127.0.0.1:%1 (UDP).").arg(port));
    runEventLoop(m_receiver->events());
}

// The loop holds the stream and the model weakly: releasing the model releases the receiver, which ends the
// stream, so a suspended loop never keeps the socket open.
void VarnelModel::runEventLoop(std::shared_ptr<UDPReceiver::Events> events) {
    auto loop = [self = QPointer<VarnelModel>(this), events = std::move(events)](CancellationToken) -> QCoro::Task<> {
        int inARow = 0;
        while (auto event = co_await events->next()) {
            if (!self)
                co_return;
            // Events still waiting when a stop began are neither dispatched nor reported.
            if (self->m_listener == Listener::listening)
                self->receive(*event);
            if (++inARow == eventsPerTurn) {
                inARow = 0;
                co_await yieldToEventLoop();
            }
        }
        if (self)
            self->receiverFinished();
    };
    TaskHandle::start(std::move(loop));
}

void VarnelModel::receive(const UDPReceiver::Event& event) {
    if (const auto* failed = std::get_if<UDPReceiver::Failed>(&event)) {
        setReceiverError(failed->text);
        record(failedPrefix + failed->text);
        stop();
        return;
    }
    if (const auto* rejected = std::get_if<UDPReceiver::Rejected>(&event)) {
        reportDrops(rejected->dropped);
        record(rejected->text);
        return;
    }
    const auto& messages = std::get<UDPReceiver::Messages>(event);
    reportDrops(messages.dropped);
    if (!messages.messages.isEmpty())
        dispatch(messages.messages);
}

void VarnelModel::reportDrops(qint64 count) {
    if (count < 1)
        return;
    record(QStringLiteral("Receiver busy. Dropped %1 UDP packets.").arg(count));
}

void VarnelModel::stop() {
    if (m_listener != Listener::listening)
        return;
    setListener(Listener::stopping);
    renewTransitionMaskGeneration();
    transitionMask().cancel(QStringLiteral("receiver stopped"));
    discardOSCJobs();
    if (m_receiver)
        m_receiver->cancel();
}

void VarnelModel::receiverFinished() {
    if (m_listener == Listener::listening) {
        if (!m_receiverError)
            setReceiverError(endedUnexpectedly);
        record(failedPrefix + endedUnexpectedly);
    }
    m_receiver.reset();
    renewTransitionMaskGeneration();
    transitionMask().cancel(QStringLiteral("receiver ended"));
    discardOSCJobs();
    setListener(Listener::stopped);
    record(QStringLiteral("Receiver stopped."));
}
