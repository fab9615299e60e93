#include "Engine/VarnelModel.hpp"

// Stand-ins until the sequence runner and the script queue are built: a cue routed to either is refused with a
// clear line instead of being dropped silently. Delete this file when they arrive.

void VarnelModel::startSequence(const SequenceMapping& sequence, std::optional<qint32>, bool, QUuid cueID) {
    const auto text = QStringLiteral("Sequences cannot run in this build yet.");
    updateCue(cueID, CueActivity::Status::failed, text);
    record(sequence.address + QStringLiteral(" → ") + sequence.name + QStringLiteral(" failed · ") + text, cueID);
}

void VarnelModel::enqueueLocal(const LocalAction& action, bool test, std::optional<QUuid> cueID,
                               std::optional<SequenceWork> sequence) {
    const auto text = QStringLiteral("Local scripts cannot run in this build yet.");
    if (sequence)
        sequence->finish(text);
    updateCue(cueID, CueActivity::Status::failed, text);
    const auto label =
        test ? QStringLiteral("Test · ") + action.name() : action.address() + QStringLiteral(" → ") + action.name();
    record(label + QStringLiteral(" failed · ") + text, cueID);
}
