#include "Engine/VarnelModel.hpp"

#include "Executors/ActionRunner.hpp"
#include "Executors/SpotifyFadeController.hpp"
#include "Executors/SpotifyMpris.hpp"
#include "Executors/VisualAutomation.hpp"
#include "Handoff/DisplayHandoff.hpp"
#include "Handoff/ZEDIOutputRestoration.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Clock.hpp"
#include "Platform/ImpressPresenter.hpp"
#include "Platform/MainThread.hpp"
#include "Platform/Platform.hpp"
#include "Platform/UserDefaults.hpp"

#include <QPointer>

namespace {

// Presentation requests go to the presenter (Impress here); a child process runs as one. Spotify's requests go to
// the fade controller, never to the action queue.
QCoro::Task<std::optional<QString>> runBuiltIn(std::shared_ptr<Presenter> presenter, ActionRequest request) {
    if (auto* presentation = std::get_if<PresenterRequest>(&request))
        co_return co_await presenter->perform(std::move(*presentation));
    if (const auto* command = std::get_if<Command>(&request))
        co_return co_await ActionRunner::run(command->executable, command->arguments, false);
    co_return QStringLiteral("Spotify cues are run by the Spotify controller.");
}

QCoro::Task<std::optional<QString>> runGuidedAction(VisualAction action) {
    co_return co_await VisualAutomation::perform(std::move(action));
}

VarnelModel::Collaborators withDefaults(VarnelModel::Collaborators given, UserDefaults& defaults) {
    if (!given.presenter)
        given.presenter = std::shared_ptr<Presenter>(&ImpressPresenter::shared(), [](Presenter*) {});
    if (!given.runBuiltIn)
        given.runBuiltIn = [presenter = given.presenter](ActionRequest request) {
            return runBuiltIn(presenter, std::move(request));
        };
    if (!given.presentation)
        given.presentation = std::make_shared<PresentationSession>();
    if (!given.presentationDriver)
        given.presentationDriver = [run = given.runBuiltIn](PresenterRequest start, bool checkingActivePlayback) {
            return PresentationDriver::keynote(std::move(start), checkingActivePlayback, run);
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

QString errorText(const std::exception& error) {
    if (const auto* invalid = dynamic_cast<const InvalidSettings*>(&error))
        return invalid->message();
    return QString::fromUtf8(error.what());
}

} // namespace

VarnelModel::VarnelModel(UserDefaults& defaults, Collaborators collaborators, QObject* parent)
    : QObject(parent), m_collaborators(withDefaults(std::move(collaborators), defaults)), m_defaults(defaults) {
    loadStoredSettings();
}

VarnelModel::~VarnelModel() = default;

void VarnelModel::useDefaultSettings() {
    m_settings = VarnelSettings();
    try {
        m_table = m_settings.validatedMappings();
    } catch (const InvalidSettings&) {
        m_table = {};
    }
}

void VarnelModel::loadStoredSettings() {
    const auto stored = m_defaults.value(settingsKey);
    if (!stored) {
        // A store that cannot read its file or the entry keeps their bytes aside itself before any write.
        if (m_defaults.isUnreadable(settingsKey))
            reportUnreadableSettings();
        useDefaultSettings();
        return;
    }

    VarnelSettings decoded;
    try {
        const auto document = storedDocument(*stored);
        if (!document)
            throw InvalidSettings(QStringLiteral("The stored settings are not a JSON document."));
        decoded = VarnelSettings::fromJson(*document);
        m_table = decoded.validatedMappings();
    } catch (const std::exception&) {
        try {
            keepUnreadableSettings(*stored);
        } catch (const InvalidSettings&) {
            // Kept at the latest by the next save, which refuses to write over it otherwise.
        }
        reportUnreadableSettings();
        useDefaultSettings();
        return;
    }
    m_storedAtStart = StoredSettings::loaded;

    // One address namespace spans the four tables: each reserves the addresses of the tables built before it.
    auto reserved = m_table.addresses();
    try {
        m_localTable = decoded.validatedLocalActions(reserved);
    } catch (const std::exception& error) {
        record(QStringLiteral("Local actions unavailable · ") + errorText(error));
    }
    reserved.unite(m_localTable.addresses());
    try {
        m_visualTable = decoded.validatedVisualActions(reserved);
    } catch (const std::exception& error) {
        record(QStringLiteral("Guided actions unavailable · ") + errorText(error));
    }
    reserved.unite(m_visualTable.addresses());
    try {
        m_sequenceTable = decoded.validatedSequences(reserved);
    } catch (const std::exception& error) {
        record(QStringLiteral("Sequences unavailable · ") + errorText(error));
    }
    // Entries of a kind whose table failed stay in the document.
    m_settings = std::move(decoded);
}

void VarnelModel::reportUnreadableSettings() {
    m_storedAtStart = StoredSettings::unreadable;
    record(QStringLiteral("Saved settings could not be loaded. Using defaults."));
}

// The next save writes over a document that could not be read; keep it beside it, under a name of its own, so
// nothing the user configured is lost for good. An earlier copy is never replaced.
QString VarnelModel::keepUnreadableSettings(const QVariant& stored) {
    for (int number = 1;; ++number) {
        const QString key = UserDefaults::setAsideName(settingsKey, number);
        const auto kept = m_defaults.value(key);
        if (kept == stored)
            return key;
        if (kept)
            continue;
        // A slot the store cannot read is moved on by the store itself before this write replaces it.
        if (const auto failure = m_defaults.setValue(key, stored))
            throw InvalidSettings(*failure);
        return key;
    }
}

void VarnelModel::checkAccessibilityAtLaunch(UserDefaults& defaults) {
    const auto stored = storedDocument(defaults);
    if (!stored)
        return;
    VarnelSettings settings;
    try {
        settings = VarnelSettings::fromJson(*stored);
    } catch (const std::exception&) {
        return;
    }
    if (!settings.returnToZEDIAfterPresentation() || !settings.restoreZEDIExternalOutput())
        return;
    auto& accessibility = platform().accessibility();
    if (!accessibility.isProcessTrusted())
        accessibility.requestTrustWithPrompt();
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

LogFunction VarnelModel::logFunction() {
    return [self = QPointer<VarnelModel>(this)](const QString& text) {
        if (isMainThread()) {
            if (self)
                self->record(text);
            return;
        }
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
    if (m_receiverError == error)
        return;
    m_receiverError = std::move(error);
    emit receiverErrorChanged();
}

void VarnelModel::setSettings(VarnelSettings settings) {
    if (m_settings == settings)
        return;
    m_settings = std::move(settings);
    emit settingsChanged();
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
    return {};
}

std::optional<VarnelModel::Listener> listenerFromRawValue(const QString& text) {
    for (const auto listener :
         {VarnelModel::Listener::stopped, VarnelModel::Listener::listening, VarnelModel::Listener::stopping})
        if (rawValue(listener) == text)
            return listener;
    return std::nullopt;
}
