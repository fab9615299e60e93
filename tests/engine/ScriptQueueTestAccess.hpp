/*
 * A base fixture and fakes for tests that drive local scripts and sequences in a VarnelModel
 * without running real child processes. QueueTestAccess writes the model's tables and calls its
 * private producers directly, while FakeScripts stands in as the script runner and keeps each
 * started script open until the test finishes it. QueueModelTest joins the two: a test builds the
 * model with makeQueueModel, turns the event loop, then reads the outcome from the cues, the log
 * and the shared fakes.calls list. TearDown ends whatever is still running before the base fixture
 * takes the desktop down.
 */
#pragma once

#include "VarnelModelFixture.hpp"

#include "Platform/Permissions/ProductPermissions.hpp"

#include <QCoreApplication>

#include <memory>

// What the script-queue, sequence and quit tests reach inside the model: the producers that fill it.
struct QueueTestAccess {
    static void setLocalTable(VarnelModel& model, AddressTable<LocalAction> table) {
        // The store is assigned directly, so this swaps the table and does nothing else; a running
        // sequence has to be cancelled separately through cancelSequence.
        model.m_store.m_localTable = std::move(table);
    }
    static void setSequenceTable(VarnelModel& model, AddressTable<SequenceMapping> table) {
        model.m_store.m_sequenceTable = std::move(table);
    }
    // A job carries either a cueID, when a cue asked for the script, or a SequenceWork, through
    // which a sequence step learns its result.
    static void enqueueLocal(VarnelModel& model, const LocalAction& action, bool test, std::optional<QUuid> cueID,
                             std::optional<VarnelModel::SequenceWork> sequence = std::nullopt) {
        model.enqueueLocal(action, test, cueID, std::move(sequence));
    }
    static void startSequence(VarnelModel& model, const SequenceMapping& sequence, std::optional<qint32> slide,
                              bool fromOSC, QUuid cueID) {
        model.startSequence(sequence, slide, fromOSC, cueID);
    }
    // What a save does to a running cue-started sequence it changes.
    static void cancelSequence(VarnelModel& model, const QUuid& id) { model.m_sequencesRunning.at(id).task.cancel(); }
};

// A script runner whose scripts run until the test ends them, or until they are cancelled.
struct FakeScripts {
    QStringList& calls;
    // Oldest first. Each entry is a copy of the Completion its coroutine awaits, so completing the
    // copy ends that script.
    std::deque<Completion<LocalScriptRunner::Result>> running;
    // Off: a cancelled script goes on until the test ends it, as a child that is slow to stop.
    bool honourCancel = true;

    VarnelModel::Collaborators::RunLocalScript make() {
        return [this](LocalAction action, std::chrono::milliseconds timeout,
                      CancellationToken token) -> QCoro::Task<LocalScriptRunner::Result> {
            calls.append(QStringLiteral("script %1 limit=%2s").arg(action.name()).arg(timeout.count() / 1000));
            Completion<LocalScriptRunner::Result> done;
            running.push_back(done);
            // The registration is a local of the coroutine, so it lives in its frame for as long
            // as the script is awaited.
            auto registration = token.onCancel([this, done] {
                calls.append(QStringLiteral("cancel script"));
                // Cancelling completes the script but leaves its entry in running, so a test that
                // cancels clears the deque itself.
                if (honourCancel)
                    done.complete(LocalScriptRunner::Result{{}, "Cancelled."});
            });
            co_return co_await done;
        };
    }

    // Ends the oldest running script with this result.
    void finish(LocalScriptRunner::Result result = {}) {
        ASSERT_FALSE(running.empty());
        auto done = running.front();
        // The entry comes off before complete is called, so anything that resumes then finds the
        // deque already up to date.
        running.pop_front();
        done.complete(std::move(result));
    }
};

class QueueModelTest : public ModelTest {
protected:
    // Holds a reference to fakes.calls, which exists by now because the base fixture is
    // constructed first; script calls and other fake calls thus share one ordered list.
    FakeScripts scripts{fakes.calls, {}, true};
    std::shared_ptr<ProductPermissions> permissions;
    // The probe reads these two fields each time it runs, so set them before checkPermissions.
    ProductPermissions::Status keynoteStatus = ProductPermissions::Status::allowed();
    ProductPermissions::Status spotifyStatus = ProductPermissions::Status::allowed();

    void TearDown() override {
        if (model)
            model->cancelLocalExecution();
        // With honourCancel off, cancelling alone ends nothing, so the remaining scripts are
        // finished by hand; otherwise the wait below would not see the worker go.
        while (!scripts.running.empty())
            scripts.finish();
        if (model) {
            ASSERT_TRUE(waitUntil([this] { return !model->hasLocalWorker() && model->sequencesRunning().empty(); }));
        }
        ModelTest::TearDown();
    }

    VarnelModel& makeQueueModel() {
        permissions = std::make_shared<ProductPermissions>(
            [](ProductPermissions::Target) { return true; },
            [this](ProductPermissions::Target target, ProductPermissions::ProbeKind) {
                // Any target other than keynote gets the spotify status.
                return target == ProductPermissions::Target::keynote ? keynoteStatus : spotifyStatus;
            });
        auto collaborators = fakes.make();
        collaborators.runLocalScript = scripts.make();
        collaborators.permissions = permissions;
        collaborators.terminate = [this] { fakes.calls.append(QStringLiteral("terminate")); };
        model = std::make_unique<VarnelModel>(desktop.keyValueStore(), std::move(collaborators));
        return *model;
    }

    // Probes both targets so the checker holds the statuses set above.
    void checkPermissions() {
        for (auto target : ProductPermissions::allTargets)
            permissions->check(target, false);
        // First both targets must have an entry, then neither may still be checking; the second
        // test alone would pass on an empty map.
        ASSERT_TRUE(waitUntil([this] { return permissions->statuses().size() == 2; }));
        ASSERT_TRUE(waitUntil([this] {
            for (const auto& [target, status] : permissions->statuses())
                if (status == ProductPermissions::Status::checking())
                    return false;
            return true;
        }));
        // Lets the probes' watchdogs end on this desktop's clock, before it goes.
        desktop.clock().advance(ProductPermissions::defaultRefreshTimeout);
        drainMainThread();
    }

    static LocalAction script(const QString& name, const QString& address = QStringLiteral("/show/script")) {
        LocalAction action;
        action.setName(name);
        action.setAddress(address);
        action.setLanguage(LocalAction::Language::shell);
        action.setSource(QStringLiteral("echo ") + name);
        action.setEnabled(true);
        // Approval comes last because setSource withdraws it.
        action.approve();
        return action;
    }

    // Null when no cue has this id. The pointer leads into the model's own list, so look the cue
    // up again after the event loop has turned.
    const CueActivity* cue(const QUuid& id) const {
        for (const auto& activity : model->cues())
            if (activity.id == id)
                return &activity;
        return nullptr;
    }

    QList<CueActivity::Status> stepStatuses(const QUuid& id) const {
        QList<CueActivity::Status> statuses;
        for (const auto& step : cue(id)->steps)
            statuses.append(step.status);
        return statuses;
    }

    // The trailing space in the prefix leaves out the "cancel script" entries.
    QStringList scriptCalls() const {
        QStringList found;
        for (const auto& call : fakes.calls)
            if (call.startsWith(QLatin1String("script ")))
                found.append(call);
        return found;
    }
};

// GoogleTest finds this by argument-dependent lookup and prints the status by its raw value when
// an expectation fails.
inline void PrintTo(CueActivity::Status status, std::ostream* out) {
    *out << rawValue(status).toStdString();
}
