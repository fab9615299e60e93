#include "Shell/VarnelLaunchDelegate.hpp"

#include "Platform/Applications.hpp"
#include "Platform/Gui/GuiApplicationLifecycle.hpp"
#include "Platform/KeyValueStore.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Xdg/DesktopEntry.hpp"

#include "VarnelCore/ApplicationWorkspace.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// The name of the preset's application where its desktop entry is installed; none when it is not, or the entry
// found is another application's.
std::optional<QString> installedName(const WorkspacePreset& preset) {
    const auto location = platform().applications().applicationLocation(preset.bundleID);
    if (!location || DesktopEntries::identifier(*location, DesktopEntries::applicationFolders()) != preset.bundleID)
        return std::nullopt;
    return platform().applications().applicationName(*location);
}

// The example mappings of an application that is not installed would open the first window on its warnings.
// Spotify is an extra; Impress's examples stay, as presenting is what Quorvel is for.
void dropUninstalledExamples(VarnelSettings& settings) {
    for (const WorkspacePreset& preset : WorkspacePreset::all()) {
        if (!std::all_of(preset.templates.cbegin(), preset.templates.cend(),
                         [](const Mapping& example) { return isSpotify(example.action); }) ||
            installedName(preset))
            continue;
        settings.mappings.removeIf([&](const Mapping& mapping) {
            return std::any_of(preset.templates.cbegin(), preset.templates.cend(), [&](const Mapping& example) {
                return example.address == mapping.address && example.action == mapping.action;
            });
        });
    }
}

} // namespace

VarnelLaunchDelegate::VarnelLaunchDelegate() : VarnelLaunchDelegate(Options()) {}

VarnelLaunchDelegate::VarnelLaunchDelegate(Options options) : m_exit(std::move(options.exit)) {
    if (!options.application) {
        auto gui = std::make_unique<GuiApplicationLifecycle>();
        m_ownApplication = std::move(gui);
    }
    m_application = options.application ? options.application : m_ownApplication.get();

    // The model's quit ends in the same termination question as every other request.
    if (!options.collaborators.terminate)
        options.collaborators.terminate = [self = QPointer<VarnelLaunchDelegate>(this)] {
            if (self)
                self->terminate();
        };
    KeyValueStore& defaults = options.defaults ? *options.defaults : platform().keyValueStore();
    m_model = std::make_unique<VarnelModel>(defaults, std::move(options.collaborators));

    ActivationPolicyScope::Hooks hooks;
    hooks.log = m_model->logFunction();
    hooks.renewMaskGeneration = [model = QPointer<VarnelModel>(m_model.get())] {
        if (model)
            model->renewTransitionMaskGeneration();
    };
    hooks.mask = &m_model->transitionMask();
    m_policy = std::make_unique<ActivationPolicyScope>(*m_application, std::move(hooks));
}

VarnelLaunchDelegate::~VarnelLaunchDelegate() {
    if (HandoffPolicyScope::running() == this)
        HandoffPolicyScope::setRunning(nullptr);
}

void VarnelLaunchDelegate::applicationDidFinishLaunching() {
    if (m_launched)
        return;
    m_launched = true;
    HandoffPolicyScope::setRunning(this);
    m_policy->launched();
    // Settings that are there but could not be read are no first launch: presets saved over them would replace the
    // user's show with a new one. The defaults standing in for them follow the first launch's examples, unsaved.
    if (m_model->isFirstLaunch())
        prepareWorkspace();
    else if (m_model->storedSettingsAtStart() == VarnelModel::StoredSettings::unreadable)
        useDefaultsWithoutUninstalledExamples();
    // After the start-up has returned, so the first launch's document is written before anything reads it.
    QTimer::singleShot(0, this, &VarnelLaunchDelegate::runLaunchTask);
}

void VarnelLaunchDelegate::prepareWorkspace() {
    VarnelSettings settings = m_model->settings();
    dropUninstalledExamples(settings);
    ApplicationWorkspace workspace = settings.workspace();
    for (const WorkspacePreset& preset : WorkspacePreset::all()) {
        const auto name = installedName(preset);
        if (!name)
            continue;
        workspace.include(preset.bundleID, *name);
        settings.setWorkspace(workspace);
        preset.addMissing(settings);
        workspace = settings.workspace();
    }
    settings.setWorkspace(workspace);
    try {
        m_model->save(settings, true);
    } catch (const InvalidSettings& error) {
        m_model->record(QStringLiteral("Could not prepare application workspace · ") + error.message());
    }
}

void VarnelLaunchDelegate::useDefaultsWithoutUninstalledExamples() {
    // Nothing is written: the start-up notice promises that the next change is what replaces the stored show.
    VarnelSettings settings = m_model->settings();
    dropUninstalledExamples(settings);
    try {
        m_model->useUnsaved(settings);
    } catch (const InvalidSettings& error) {
        m_model->record(QStringLiteral("Could not leave out the examples of applications that are not installed · ") +
                        error.message());
    }
}

void VarnelLaunchDelegate::runLaunchTask() {
    VarnelModel::checkAccessibilityAtLaunch(m_model->defaults());
    if (m_model->settings().startReceiverOnLaunch())
        m_model->start();
    m_launchTaskDone = true;
    emit launchTaskFinished();
}

void VarnelLaunchDelegate::terminate() {
    if (m_terminated)
        return;
    m_terminated = true;
    applicationWillTerminate();
    // The receiver is closing after a quit: let its worker end before the event loop does, so no socket thread or
    // waiting task outlives the model. A receiver that does not end within a second is left to the process's end.
    if (m_model->listener() == VarnelModel::Listener::stopped) {
        exitNow();
        return;
    }
    if (m_model->listener() == VarnelModel::Listener::listening)
        m_model->stop();
    connect(m_model.get(), &VarnelModel::listenerChanged, this, [this] {
        if (m_model->listener() == VarnelModel::Listener::stopped)
            exitNow();
    });
    QTimer::singleShot(receiverCloseWait, this, &VarnelLaunchDelegate::exitNow);
}

void VarnelLaunchDelegate::exitNow() {
    if (m_exited)
        return;
    m_exited = true;
    if (m_exit)
        m_exit();
    else
        QCoreApplication::quit();
}

void VarnelLaunchDelegate::applicationWillTerminate() {
    if (m_willTerminate)
        return;
    m_willTerminate = true;
    m_model->renewTransitionMaskGeneration();
    m_model->transitionMask().cancel(QStringLiteral("application terminating"));
    emit terminating();
}

std::optional<QUuid> VarnelLaunchDelegate::beginHandoffPolicy(const std::shared_ptr<TransitionTiming>& timing) {
    return m_policy->beginHandoffPolicy(timing);
}

bool VarnelLaunchDelegate::ownsHandoffPolicy(const QUuid& token) const {
    return m_policy->ownsHandoffPolicy(token);
}

bool VarnelLaunchDelegate::endHandoffPolicy(const QUuid& token, const std::shared_ptr<TransitionTiming>& timing) {
    return m_policy->endHandoffPolicy(token, timing);
}

bool VarnelLaunchDelegate::normalPolicyRestored() const {
    return m_policy->normalPolicyRestored();
}
