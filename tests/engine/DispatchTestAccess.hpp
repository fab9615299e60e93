/*
 * Lets tests reach the receiving, queueing and discarding parts of VarnelModel without a socket.
 * Each function forwards to one member or places an entry straight into one of the model's
 * containers. The osc functions build raw datagrams through OSCBytes, for tests that start from
 * bytes rather than from decoded messages.
 */
#pragma once

#include "Engine/VarnelModel.hpp"

#include "VarnelModelFixture.hpp"

#include "support/OSCBytes.hpp"

#include <QByteArray>

// What the receiver, dispatch and persistence tests reach inside the model.
struct DispatchTestAccess {
    static void setListener(VarnelModel& model, VarnelModel::Listener listener) { model.setListener(listener); }
    static void receive(VarnelModel& model, const UDPReceiver::Event& event) { model.receive(event); }
    static void deliver(VarnelModel& model, QList<OSCMessage> messages, qint64 dropped = 0) {
        model.receive(UDPReceiver::Messages{std::move(messages), dropped});
    }
    static void discardOSCJobs(VarnelModel& model) { model.discardOSCJobs(); }
    static std::shared_ptr<UDPReceiver> receiver(VarnelModel& model) { return model.m_receiver; }
    // The job is only appended; nothing here asks the model to start it.
    static void addLocalJob(VarnelModel& model, VarnelModel::LocalJob job) {
        model.m_localJobs.push_back(std::move(job));
    }
    static void addRunningSequence(VarnelModel& model, SequenceMapping sequence, TaskHandle task, bool fromOSC) {
        // Read before the sequence is moved into the stored value, since a moved-from sequence
        // need not keep its id.
        const auto id = sequence.id;
        model.m_sequencesRunning.insert_or_assign(id, VarnelModel::RunningSequence{std::move(sequence), task, fromOSC});
    }
    static void insertFront(VarnelModel& model, VarnelModel::Job job) { model.m_jobs.push_front(std::move(job)); }
};

// OSC datagrams built by hand.
namespace osc {

inline QByteArray message(const QByteArray& address) {
    return OSCBytes::message(address);
}
inline QByteArray message(const QByteArray& address, qint32 value) {
    return OSCBytes::message(address, ",i", OSCBytes::i32(value));
}
// An immediate bundle.
inline QByteArray bundle(const QList<QByteArray>& elements) {
    return OSCBytes::bundle(1, elements);
}

} // namespace osc
