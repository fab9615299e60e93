#pragma once

#include "Engine/CueActivity.hpp"
#include "Engine/SettingsStore.hpp"
#include "Engine/UDPReceiver.hpp"
#include "Handoff/DisplayHandoffTypes.hpp"
#include "Handoff/PresentationDriver.hpp"
#include "Handoff/PresentationSession.hpp"
#include "Handoff/TransitionMask.hpp"
#include "Handoff/TransitionTiming.hpp"
#include "Platform/Clock.hpp"
#include "Platform/KeyValueStore.hpp"
#include "Runtime/Cancellation.hpp"
#include "Runtime/TaskHandle.hpp"

#include "VarnelCore/LocalAction.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/SequenceMapping.hpp"
#include "VarnelCore/Validation.hpp"
#include "VarnelCore/VarnelSettings.hpp"
#include "VarnelCore/VisualAction.hpp"

#include "Executors/LocalScriptRunner.hpp"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

class MappingRow;
class Presenter;
class ProductPermissions;
class SpotifyFadeController;

// The cue engine's one central object: the queues, the cue records and the log, over the settings store it owns.
// Confined to the main thread. Its operations are spread over sources by concern: VarnelModel.cpp (state, start-up,
// cues and log), VarnelModelReceiver.cpp, VarnelModelDispatch.cpp, VarnelModelActions.cpp (the action queue and the
// Stop paths), VarnelModelScripts.cpp, VarnelModelSequences.cpp, VarnelModelSpotify.cpp, VarnelModelEdits.cpp,
// VarnelModelPersistence.cpp and VarnelModelQuit.cpp.
class VarnelModel : public QObject {
    Q_OBJECT

public:
    // The receiver state; its raw values are the words the pages show.
    enum class Listener { stopped, listening, stopping };

    using LogEntry = ::LogEntry;

    // The link from a queued step back to its running sequence; `finish` is called exactly once.
    struct SequenceWork {
        QUuid cueID;
        std::function<bool()> valid;
        std::function<void(std::optional<QString>)> finish;
    };

    // What an action-queue job runs: a built-in action's request with the action it was read from, or a guided action.
    struct Work {
        struct BuiltInWork {
            ActionRequest request;
            Action action = Action::keynoteNext;
        };
        std::variant<BuiltInWork, VisualAction> value;

        static Work builtIn(ActionRequest request, Action action) { return {BuiltInWork{std::move(request), action}}; }
        static Work visual(VisualAction action) { return {std::move(action)}; }

        const BuiltInWork* builtInWork() const { return std::get_if<BuiltInWork>(&value); }
        const VisualAction* visualAction() const { return std::get_if<VisualAction>(&value); }
        // The action of a built-in job; none for a guided action.
        std::optional<Action> action() const;
    };

    // One action-queue entry.
    struct Job {
        Work work;
        QString label = {};
        bool fromOSC = false;
        bool returnToZEDI = false;
        std::shared_ptr<TransitionTiming> timing = {};
        std::optional<Mapping> standardMapping = {};
        std::optional<QUuid> cueID = {};
        std::optional<SequenceWork> sequence = {};
    };

    // One waiting entry of the script queue.
    struct LocalJob {
        LocalAction action;
        bool test = false;
        std::optional<QUuid> cueID = {};
        std::optional<SequenceWork> sequence = {};
    };

    // A sequence now running: as it was when started, the task running it, and whether a received cue started it.
    struct RunningSequence {
        SequenceMapping sequence;
        TaskHandle task;
        bool fromOSC = false;
    };

    // The replaceable collaborators. An empty member takes its default when the model is created.
    struct Collaborators {
        using RunBuiltIn = std::function<QCoro::Task<std::optional<QString>>(ActionRequest)>;
        using PresentationDriverFactory =
            std::function<PresentationDriver(PresenterRequest start, bool checkingActivePlayback)>;
        using PreferredHandoff = std::function<QCoro::Task<DisplayHandoff::Result>(
            PresentationDriver, TransitionMask&, DisplayHandoff::Configuration, LogFunction)>;
        using HasExternalDisplay = std::function<QCoro::Task<bool>()>;
        using RestoreZEDI =
            std::function<QCoro::Task<bool>(bool includeOutput, std::shared_ptr<TransitionTiming>, LogFunction)>;
        // Adds marks to the trace while a Stop-first return runs; ends early when the token is cancelled.
        using ObserveDisplay = std::function<QCoro::Task<void>(std::shared_ptr<TransitionTiming>, CancellationToken)>;
        // Runs a guided action; answers the user-facing failure text, none on success.
        using RunVisualAction = std::function<QCoro::Task<std::optional<QString>>(VisualAction)>;

        // Carries out the presentation requests of the default runBuiltIn; by default Impress.
        std::shared_ptr<Presenter> presenter;
        // Runs one built-in request of the action queue (a presentation request, or a child process, each with a
        // 30 s limit); none means success.
        RunBuiltIn runBuiltIn;
        std::shared_ptr<PresentationSession> presentation;
        // By default the Keynote driver, running every presentation request through `runBuiltIn`.
        PresentationDriverFactory presentationDriver;
        PreferredHandoff preferredHandoff;
        HasExternalDisplay hasExternalDisplay;
        RestoreZEDI restoreZEDI;
        ObserveDisplay observeDisplay;
        RunVisualAction runVisualAction;
        // By default over Spotify's MPRIS player on the session bus and the model's user defaults.
        std::shared_ptr<SpotifyFadeController> spotifyController;
        // Created once and never replaced afterwards.
        std::shared_ptr<TransitionMask> transitionMask;
        // Runs one approved script; by default LocalScriptRunner::run.
        using RunLocalScript = std::function<QCoro::Task<LocalScriptRunner::Result>(
            LocalAction, std::chrono::milliseconds, CancellationToken)>;
        RunLocalScript runLocalScript;
        // The Automation consent the sequence preflight reads; empty means ProductPermissions::shared().
        std::shared_ptr<ProductPermissions> permissions;
        // Asks the application to terminate once quitting has drained; by default QCoreApplication::quit().
        std::function<void()> terminate;
    };

    static inline const QString& settingsKey = SettingsStore::settingsKey;
    static inline const QString& unreadableSettingsKey = SettingsStore::unreadableSettingsKey;
    using StoredSettings = SettingsStore::StoredSettings;
    static std::optional<QByteArray> storedDocument(const KeyValueStore& defaults) {
        return SettingsStore::storedDocument(defaults);
    }

    static constexpr std::size_t actionQueueLimit = 16;
    static constexpr std::size_t localQueueLimit = 8;
    static constexpr std::size_t sequenceLimit = 4;
    static constexpr std::chrono::seconds scriptTimeout{30};

    // Creates the model over `defaults` and loads the stored settings; nothing is written to the document's key.
    explicit VarnelModel(KeyValueStore& defaults, Collaborators collaborators = {}, QObject* parent = nullptr);
    ~VarnelModel() override;

    StoredSettings storedSettingsAtStart() const { return m_store.storedAtStart(); }
    using NotLoaded = SettingsStore::NotLoaded;
    // What of the stored show was not loaded at the start (and has not been saved whole since), with the reasons.
    const QList<NotLoaded>& notLoadedAtStart() const { return m_store.notLoadedAtStart(); }
    // The first-launch test: true while the user defaults hold nothing at all under settingsKey, readable or not,
    // so stored settings that could not be read are never taken for a first launch. False once a save has written.
    bool isFirstLaunch() const { return !m_defaults.holdsEntry(settingsKey); }

    // Asks for Accessibility trust at launch when the stored settings want ZEDI's output restored after a Stop.
    static void checkAccessibilityAtLaunch(KeyValueStore& defaults);

    // Observable state.
    Listener listener() const { return m_listener; }
    const std::optional<QString>& receiverError() const { return m_receiverError; }
    const VarnelSettings& settings() const { return m_store.settings(); }
    const QList<LogEntry>& log() const { return m_log; }
    const QList<CueActivity>& cues() const { return m_cues; }
    bool isActionBusy() const { return m_actionBusy; }
    bool isLocalBusy() const { return m_localBusy; }

    // Plain state.
    TransitionMask& transitionMask() const { return *m_collaborators.transitionMask; }
    const AddressTable<Mapping>& table() const { return m_store.table(); }
    const AddressTable<LocalAction>& localTable() const { return m_store.localTable(); }
    const AddressTable<VisualAction>& visualTable() const { return m_store.visualTable(); }
    const AddressTable<SequenceMapping>& sequenceTable() const { return m_store.sequenceTable(); }
    const std::deque<Job>& jobs() const { return m_jobs; }
    const std::deque<LocalJob>& localJobs() const { return m_localJobs; }
    const std::map<QUuid, RunningSequence>& sequencesRunning() const { return m_sequencesRunning; }
    bool hasLocalWorker() const { return m_localWorker.isValid(); }
    const std::optional<Action>& currentPresentationAction() const { return m_currentPresentationAction; }
    PresentationSession& presentation() const { return *m_collaborators.presentation; }
    SpotifyFadeController& spotify() const { return *m_collaborators.spotifyController; }
    bool isQuitting() const { return m_quitting; }
    KeyValueStore& defaults() const { return m_defaults; }
    const QUuid& transitionMaskGeneration() const { return m_transitionMaskGeneration; }
    // A Keynote Stop queued before this call may no longer show the audience mask.
    void renewTransitionMaskGeneration() { m_transitionMaskGeneration = QUuid::createUuid(); }

    // The receiver: start() opens it on the settings' port when stopped; stop() begins an orderly stop when
    // listening, discarding the OSC work that has not started.
    void start();
    void stop();
    // The bound port while a receiver is open.
    std::optional<quint16> receiverPort() const;

    // Makes `settings` the current document: validates it whole into four tables and stores it under settingsKey.
    // An unchanged document writes nothing unless `persistUnchanged`. Throws InvalidSettings (nothing changed then).
    void save(const VarnelSettings& settings, bool persistUnchanged = false);
    // While defaults stand in for stored settings that could not be read, makes `settings` the document in use
    // without writing anything; the next save stores it in place of the original. Does nothing otherwise. Throws
    // InvalidSettings (nothing changed then).
    void useUnsaved(const VarnelSettings& settings);

    // Mapping edits from the pages (VarnelModelEdits.cpp). Each changes a copy of the document and saves it whole;
    // each throws InvalidSettings with the sentence to show, and then nothing is written.
    void saveStandardMapping(const Mapping& mapping);
    void deleteStandardMapping(const QUuid& id);
    void saveVisualAction(const VisualAction& action);
    void deleteVisualAction(const QUuid& id);
    // The script's own rules, then (when saving) its address against every list and the script count.
    void checkLocalDraft(const LocalAction& action, bool saving = true) const;
    void saveLocalAction(const LocalAction& action);
    void deleteLocalAction(const QUuid& id);
    // Approves the stored script only when it is exactly the copy the user reviewed.
    void approveSavedRevision(const LocalAction& reviewed);
    void setMappingEnabled(bool enabled, const QUuid& id);
    // Answers the new entry's id.
    QUuid duplicateMapping(const MappingRow& row);
    // Saves a composed draft; a single step is stored as a plain entry under the draft's identity.
    void saveSequence(const SequenceMapping& draft);
    // `base`, or the first "<base>-<n>" from 2 up that no entry uses.
    QString suggestedAddress(const QString& base) const;

    // Cue records and the log.
    void record(const QString& text, std::optional<QUuid> cueID = std::nullopt);
    QUuid receiveCue(const QString& address, std::optional<QString> name);
    void updateCue(std::optional<QUuid> id, CueActivity::Status status, std::optional<QString> detail = std::nullopt);
    // The activity page empties the lists; later updates for the cues that went are ignored.
    void clearCues();
    void clearLog();

    // What became of a manual test: queued under the label its log lines carry, or refused with the sentence that
    // says why (the page shows it; a refused test queues nothing).
    struct TestSubmission {
        QString label;
        std::optional<QString> refusal = {};
        bool queued() const { return !refusal; }
    };

    // Manual tests from the pages; they run ahead of queued OSC work.
    TestSubmission test(const Mapping& mapping, std::optional<qint32> slide, bool returnToZEDI);
    // Throws InvalidSettings: the action's own validation error, or the busy sentence.
    TestSubmission testVisualAction(const VisualAction& action);
    // Queues an approved script as a test; refused while quitting, for an unapproved script or a full queue.
    TestSubmission testLocalAction(const LocalAction& action);
    // Opens a cue for a hand-started run of the sequence and starts it; answers the cue's id.
    QUuid testSequence(const SequenceMapping& sequence, std::optional<qint32> slide);

    // Empties the script queue and cancels the running script.
    void cancelLocalExecution();

    // Stops taking work, cancels and drains what runs, then asks the application to terminate. Runs once.
    void quit();
    // True only when the receiver is stopped and every queue, worker and presentation session is idle.
    bool hasDrainedForUpdates() const;

    // A log callback that holds the model weakly and writes lines with no cue on the main thread.
    LogFunction logFunction();

signals:
    void listenerChanged();
    void receiverErrorChanged();
    void settingsChanged();
    // The receiver's port in the saved document changed (before settingsChanged): a page that shows only the port
    // need not read the document back after every edit.
    void portChanged(quint16 port);
    void logChanged();
    void cuesChanged();
    void actionBusyChanged();
    void localBusyChanged();

private:
    friend struct VarnelModelTestAccess;
    friend struct DispatchTestAccess;
    friend struct QueueTestAccess;

    void setListener(Listener listener);
    void setReceiverError(std::optional<QString> error);
    void setActionBusy(bool busy);
    void setLocalBusy(bool busy);

    // The action queue.
    void runNext();
    // The one check of the cap on waiting jobs, for every path that submits to the action queue.
    bool actionQueueIsFull() const { return m_jobs.size() >= actionQueueLimit; }
    bool isStillMapped(const Job& job) const;
    QCoro::Task<std::optional<QString>> execute(const Job& job, bool maskPermitted);
    void finishJob(const Job& job, std::optional<QString> result);
    QCoro::Task<std::optional<QString>> stopKeynote(PresenterRequest stop, Action action, bool returnToZEDI,
                                                    bool maskPermitted, std::shared_ptr<TransitionTiming> timing,
                                                    LogFunction log);
    QCoro::Task<std::optional<QString>> stopFirst(PresenterRequest stop, bool includeOutput, bool displayTest,
                                                  std::shared_ptr<TransitionTiming> timing, LogFunction log);

    // The receiver's lifecycle and its events.
    void runEventLoop(std::shared_ptr<UDPReceiver::Events> events);
    void receive(const UDPReceiver::Event& event);
    void receiverFinished();
    void reportDrops(qint64 count);

    // Cue dispatch of one datagram's messages.
    void dispatch(const QList<OSCMessage>& messages);
    bool ignoreDuplicatePresentation(const Mapping& mapping, const QString& label);
    void discardOSCJobs();

    // The sequence runner and the script queue.
    void startSequence(const SequenceMapping& sequence, std::optional<qint32> slide, bool fromOSC, QUuid cueID);
    // None once queued, else the refusal's sentence.
    std::optional<QString> enqueueLocal(const LocalAction& action, bool test, std::optional<QUuid> cueID,
                                        std::optional<SequenceWork> sequence);

    void runNextLocal();
    QCoro::Task<> runLocalJob(LocalJob job, CancellationToken token);
    std::optional<QString> preflight(const SequenceStep& step, std::optional<qint32> slide) const;
    QCoro::Task<> runSequence(SequenceMapping sequence, std::optional<qint32> slide, bool fromOSC, QUuid cueID,
                              std::function<bool()> valid, CancellationToken token, Instant accepted);
    // How a step ended: its text (none on success) and the instant it did, from which a wait after it counts.
    struct StepEnd {
        std::optional<QString> text;
        Instant at;
    };
    // `after` is when the step before ended (for the first, when the run was accepted).
    QCoro::Task<StepEnd> performSequenceStep(SequenceStep step, std::optional<qint32> slide, bool fromOSC, QUuid cueID,
                                             std::function<bool()> valid, CancellationToken token, Instant after);
    void enqueueSequenceJob(Job job, const SequenceWork& work);
    void setSequenceStep(const QUuid& cueID, qsizetype index, CueActivity::Status status,
                         std::optional<QString> detail = std::nullopt);
    void finishSequenceSteps(const QUuid& cueID, qsizetype from, CueActivity::Status status);
    QCoro::Task<> drainForQuit();

    // Queues a Spotify test or cue with the fade controller.
    void submitSpotify(const Mapping& mapping, const SpotifyRequest& request, const QString& label, bool fromOSC,
                       std::optional<QUuid> cueID);

    Collaborators m_collaborators;
    KeyValueStore& m_defaults;

    Listener m_listener = Listener::stopped;
    std::optional<QString> m_receiverError;
    QList<LogEntry> m_log;
    QList<CueActivity> m_cues;
    bool m_actionBusy = false;
    bool m_localBusy = false;

    std::map<QUuid, RunningSequence> m_sequencesRunning;
    std::deque<LocalJob> m_localJobs;
    std::shared_ptr<UDPReceiver> m_receiver;
    TaskHandle m_localWorker;
    TaskHandle m_quitTask;
    std::deque<Job> m_jobs;
    std::optional<Action> m_currentPresentationAction;
    bool m_quitting = false;
    QUuid m_transitionMaskGeneration = QUuid::createUuid();
    // Last: loading it may already write to the log above.
    SettingsStore m_store;
};

// "Stopped", "Listening", "Stopping".
QString rawValue(VarnelModel::Listener listener);
std::optional<VarnelModel::Listener> listenerFromRawValue(const QString& text);

// The status an action-queue result gives its cue: none is completed; a text that says the presentation's main work was
// done is incomplete; any other text is failed.
CueActivity::Status classifyActionResult(const std::optional<QString>& result);
