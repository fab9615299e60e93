#pragma once

#include "Engine/VarnelModel.hpp"
#include "Handoff/ActivationPolicyScope.hpp"
#include "Handoff/HandoffPolicyScope.hpp"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class ApplicationLifecycle;
class KeyValueStore;

// The application's delegate: it owns the one model for the life of the process, finishes the start-up, keeps the
// activation policy in step with the main window (and lends it to a display handoff as the running policy scope),
// and answers every request to terminate. Closing the last window never ends the application. Main thread.
class VarnelLaunchDelegate final : public QObject, public HandoffPolicyScope {
    Q_OBJECT

public:
    struct Options {
        // The model's user defaults; the platform's when null.
        KeyValueStore* defaults = nullptr;
        VarnelModel::Collaborators collaborators = {};
        // This application's place on the desktop; a Gui one of the delegate's own when null.
        ApplicationLifecycle* application = nullptr;
        // Ends the event loop once termination goes ahead; QCoreApplication::quit() when empty.
        std::function<void()> exit = {};
    };

    VarnelLaunchDelegate();
    explicit VarnelLaunchDelegate(Options options);
    ~VarnelLaunchDelegate() override;

    VarnelModel& model() const { return *m_model; }
    ActivationPolicyScope& policy() const { return *m_policy; }

    // The start-up: registers the policy scope, reconciles the policy, prepares the workspace on a first launch (or,
    // over settings that could not be read, leaves uninstalled applications' examples out of the defaults, unsaved)
    // and queues the launch task.
    void applicationDidFinishLaunching();
    bool isLaunchTaskDone() const { return m_launchTaskDone; }
    // Ends the application. The model's quit ends here once it has drained.
    void terminate();
    // The last act: no audience mask survives the process.
    void applicationWillTerminate();

    // HandoffPolicyScope, answered by the window-driven policy.
    std::optional<QUuid> beginHandoffPolicy(const std::shared_ptr<TransitionTiming>& timing) override;
    bool ownsHandoffPolicy(const QUuid& token) const override;
    bool endHandoffPolicy(const QUuid& token, const std::shared_ptr<TransitionTiming>& timing) override;
    bool normalPolicyRestored() const override;

signals:
    void launchTaskFinished();
    void terminating();

private:
    void prepareWorkspace();
    void useDefaultsWithoutUninstalledExamples();
    void runLaunchTask();
    void exitNow();

    static constexpr std::chrono::milliseconds receiverCloseWait{1000};

    std::unique_ptr<ApplicationLifecycle> m_ownApplication;
    ApplicationLifecycle* m_application;
    std::unique_ptr<VarnelModel> m_model;
    std::unique_ptr<ActivationPolicyScope> m_policy;
    std::function<void()> m_exit;
    bool m_launched = false;
    bool m_launchTaskDone = false;
    bool m_terminated = false;
    bool m_willTerminate = false;
    bool m_exited = false;
};
