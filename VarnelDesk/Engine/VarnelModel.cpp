/*
 * Builds the model over its collaborators and settings store, then keeps the state its observers
 * read: cue records, log, listener state, receiver error and two busy flags. Missing collaborators
 * are filled in first, because the store may log while it loads. Log lines from the store and from
 * callbacks made by logFunction() end in record(), which stamps them with the platform clock. The
 * methods that change state store the new value before they emit, so a directly connected slot
 * reads the new state.
 */
#include "Engine/VarnelModel.hpp"

#include "Executors/ActionRunner.hpp"
#include "Executors/SpotifyFadeController.hpp"
#include "Executors/SpotifyMpris.hpp"
#include "Executors/VisualAutomation.hpp"
#include "Handoff/DisplayHandoff.hpp"
#include "Handoff/ZEDIOutputRestoration.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Clock.hpp"
#include "Platform/KeyValueStore.hpp"
#include "Platform/Office/Impress/ImpressPresenter.hpp"
#include "Platform/Platform.hpp"
#include "Runtime/MainThread.hpp"

#include <QPointer>

namespace {

// Presentation requests go to the presenter (Impress here); a child process runs as one. Spotify's requests go to
// the fade controller, never to the action queue.
QCoro::Task<std::optional<QString>> runBuiltIn(std::shared_ptr<Presenter> presenter, ActionRequest request) {
    // The request is a by-value parameter, so it lives in the coroutine frame and stays valid
    // while the awaited work is suspended.
    if (auto* presentation = std::get_if<PresenterRequest>(&request))
        co_return co_await presenter->perform(std::move(*presentation));
    if (const auto* command = std::get_if<Command>(&request))
        co_return co_await ActionRunner::run(command->executable, command->arguments, false);
    // Reached by a request that is neither of the two kinds above. The text counts as a failure,
    // since an empty optional means success.
    co_return QStringLiteral("Spotify cues are run by the Spotify controller.");
}

QCoro::Task<std::optional<QString>> runGuidedAction(VisualAction action) {
    co_return co_await VisualAutomation::perform(std::move(action));
}

// The order matters: the default runBuiltIn captures the presenter and the default
// presentationDriver captures both, so each must be set before the next. A caller who replaces
// only runBuiltIn therefore also redirects the default driver's requests. Members not tested here
// pass through as given.
VarnelModel::Collaborators withDefaults(VarnelModel::Collaborators given, KeyValueStore& defaults) {
    if (!given.presenter)
        given.presenter = std::shared_ptr<Presenter>(&ImpressPresenter::shared(), [](Presenter*) {});
    // The empty deleter keeps the shared_ptr from destroying an object it does not own.
    if (!given.runBuiltIn)
        given.runBuiltIn = [presenter = given.presenter](ActionRequest request) {
            return runBuiltIn(presenter, std::move(request));
        };
    if (!given.presentation)
        given.presentation = std::make_shared<PresentationSession>();
    if (!given.presentationDriver)
        given.presentationDriver = [run = given.runBuiltIn, presenter = given.presenter](PresenterRequest start,
                                                                                         bool checkingActivePlayback) {
            return PresentationDriver::keynote(std::move(start), checkingActivePlayback, run,
                                               [presenter] { return presenter->isRunning(); });
        };
    if (!given.preferredHandoff)
        given.preferredHandoff = &DisplayHandoff::run;
    if (!given.hasExternalDisplay)
        given.hasExternalDisplay = &ZEDIOutputRestoration::hasExternalDisplay;
    if (!given.restoreZEDI)
        given.restoreZEDI = &DisplayHandoff::restore;
    if (!given.observeDisplay)
        given.observeDisplay = &ZEDIOutputRestoration::observeDisplay;
    if (!given.runVisualAction)
        given.runVisualAction = &runGuidedAction;
    if (!given.spotifyController)
        given.spotifyController = std::make_shared<SpotifyFadeController>(std::make_shared<SpotifyMpris>(), &defaults);
    if (!given.transitionMask)
        given.transitionMask = std::make_shared<TransitionMask>();
    return given;
}

} // namespace

// Members initialise in declaration order, so m_collaborators is built while m_defaults is still
// unbound; hence withDefaults gets the parameter. m_store comes last because its callback appends
// to m_log.
VarnelModel::VarnelModel(KeyValueStore& defaults, Collaborators collaborators, QObject* parent)
    : QObject(parent), m_collaborators(withDefaults(std::move(collaborators), defaults)), m_defaults(defaults),
      m_store(defaults, [this](const QString& line) { record(line); }) {}

VarnelModel::~VarnelModel() = default;

// Static, so it needs no model: it parses the stored document itself. A missing or unreadable
// document ends the check without a request.
void VarnelModel::checkAccessibilityAtLaunch(KeyValueStore& defaults) {
    const auto stored = SettingsStore::storedDocument(defaults);
    if (!stored)
        return;
    VarnelSettings settings;
    try {
        settings = VarnelSettings::fromJson(*stored);
    } catch (const std::exception&) {
        return;
    }
    // Both settings must be on; either one off means no request.
    if (!settings.returnToZEDIAfterPresentation() || !settings.restoreZEDIExternalOutput())
        return;
    auto& accessibility = platform().accessibility();
    if (!accessibility.isEnabled())
        accessibility.requestEnable();
}

void VarnelModel::record(const QString& text, std::optional<QUuid> cueID) {
    CueActivityList::record(m_log, text, cueID, platform().clock().wallNow());
    emit logChanged();
}

QUuid VarnelModel::receiveCue(const QString& address, std::optional<QString> name) {
    const auto id = CueActivityList::receive(m_cues, address, std::move(name), platform().clock().wallNow());
    emit cuesChanged();
    return id;
}

void VarnelModel::updateCue(std::optional<QUuid> id, CueActivity::Status status, std::optional<QString> detail) {
    // The signal depends on the update's answer, so one that reports no change causes no refresh.
    if (CueActivityList::update(m_cues, id, status, detail, platform().clock().now()))
        emit cuesChanged();
}

void VarnelModel::clearCues() {
    if (m_cues.isEmpty())
        return;
    m_cues.clear();
    emit cuesChanged();
}

void VarnelModel::clearLog() {
    if (m_log.isEmpty())
        return;
    m_log.clear();
    emit logChanged();
}

// The returned callback may outlive the model. QPointer turns null when the model is destroyed,
// and it is tested on the main thread, where the model lives, so destruction cannot slip in
// between test and call.
LogFunction VarnelModel::logFunction() {
    return [self = QPointer<VarnelModel>(this)](const QString& text) {
        if (isMainThread()) {
            if (self)
                self->record(text);
            return;
        }
        // Copies the text, since the caller's reference may be gone when this runs. The model is
        // tested again then, as it may have been destroyed in the meantime.
        postToMain([self, text] {
            if (self)
                self->record(text);
        });
    };
}

void VarnelModel::setListener(Listener listener) {
    if (m_listener == listener)
        return;
    m_listener = listener;
    emit listenerChanged();
}

void VarnelModel::setReceiverError(std::optional<QString> error) {
    // Two empty optionals compare equal, so clearing an error that is not set emits nothing.
    if (m_receiverError == error)
        return;
    m_receiverError = std::move(error);
    emit receiverErrorChanged();
}

void VarnelModel::setActionBusy(bool busy) {
    if (m_actionBusy == busy)
        return;
    m_actionBusy = busy;
    emit actionBusyChanged();
}

void VarnelModel::setLocalBusy(bool busy) {
    if (m_localBusy == busy)
        return;
    m_localBusy = busy;
    emit localBusyChanged();
}

QString rawValue(VarnelModel::Listener listener) {
    switch (listener) {
    case VarnelModel::Listener::stopped:
        return QStringLiteral("Stopped");
    case VarnelModel::Listener::listening:
        return QStringLiteral("Listening");
    case VarnelModel::Listener::stopping:
        return QStringLiteral("Stopping");
    }
    // Reached only by a value outside the enumerators; gives a null string.
    return {};
}

// Inverts rawValue by trying each state, so the words are spelled in one place. The match is exact
// and case-sensitive: "Listening" gives listening, "listening" gives none. A new state must be
// added to this list too.
std::optional<VarnelModel::Listener> listenerFromRawValue(const QString& text) {
    for (const auto listener :
         {VarnelModel::Listener::stopped, VarnelModel::Listener::listening, VarnelModel::Listener::stopping})
        if (rawValue(listener) == text)
            return listener;
    return std::nullopt;
}
