/*
 * Holds what has been picked and typed in the builder and announces changes through changed().
 * m_selection names the application by URL, and app() looks it up again on each call; m_outcome
 * says what is to be done with it. choose() changes the first and discards an outcome the new
 * application cannot carry out, while select() changes the second and clears the traces of the
 * last test. The parameter setters set m_parameterEdited and store their value; some also call
 * suggest() when app() finds an application.
 */
#include "Pages/Builder/State/GuidedBuilderState.hpp"

#include "Platform/Accessibility.hpp"
#include "Platform/KeyValueStore.hpp"
#include "Platform/Platform.hpp"
#include "Platform/SyntheticKeyboard.hpp"

#include "VarnelCore/Text.hpp"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

// The builder's choices and inputs: the application list, choose() and select(), the parameter setters and the
// access gate. Loading and suggestions are in GuidedBuilderStateLoad.cpp, validation, test and save in
// GuidedBuilderStateRun.cpp.

namespace {

const QString spotifyID = QStringLiteral("com.spotify.client");
const QString keynoteID = presenterApplicationID;
const QString shortcutsID = QStringLiteral("com.apple.shortcuts");

} // namespace

GuidedBuilderState::GuidedBuilderState(VarnelModel& model, Inputs inputs, QObject* parent)
    : QObject(parent), m_model(model), m_inputs(std::move(inputs)) {
    m_inputs.services = m_inputs.services.completed();
    // The log matters to the builder just while a test is being tracked; select() resets
    // m_testStarted and so silences this again.
    connect(&m_model, &VarnelModel::logChanged, this, [this] {
        if (m_testStarted)
            emit changed();
    });
}

GuidedBuilderState::~GuidedBuilderState() {
    m_openingTask.cancel();
    m_commandsTask.cancel();
    m_menusTask.cancel();
    m_menuCheckTask.cancel();
    m_shortcutNamesTask.cancel();
}

// Stands for no particular application. Its empty bundleID is what choose(), choices() and
// bringForwardNote() test for, and its root URL is what app() recognises in m_selection, so
// neither may be given to a real application.
const AutomationApp& GuidedBuilderState::generic() {
    static const AutomationApp app{QUrl::fromLocalFile(QStringLiteral("/")), QStringLiteral("Default app"), QString(),
                                   std::nullopt};
    return app;
}

// The order here is the order of the choices offered. An empty list means no dedicated actions,
// which filtered() also uses for its ranking.
QList<Action> GuidedBuilderState::builtInActions(const AutomationApp& app) {
    if (app.bundleID == spotifyID)
        return {Action::spotifyPlay, Action::spotifyPause, Action::spotifyTrack, Action::spotifyPlaylist};
    if (app.bundleID == keynoteID)
        return {Action::keynoteStart,       Action::keynoteStop, Action::keynoteNext,
                Action::keynotePrevious,    Action::keynoteGoto, Action::keynoteStopCompatibility,
                Action::keynotePresentation};
    if (app.bundleID == shortcutsID)
        return {Action::shortcut};
    return {};
}

QList<Action> GuidedBuilderState::editorDedicatedActions(const QList<Action>& actions) {
    QList<Action> result;
    for (const auto action : actions) {
        if (action != Action::shortcut)
            result.append(action);
    }
    return result;
}

// The URL is a made-up one, distinct for each ID: com.spotify.client becomes
// /Unavailable/com.spotify.client.app. An ID that is not one of the three known here keeps itself
// as name, and unavailableApp() relies on that to tell that a better name is needed.
AutomationApp GuidedBuilderState::placeholder(const QString& bundleID) {
    QString name = bundleID;
    if (bundleID == spotifyID)
        name = QStringLiteral("Spotify");
    else if (bundleID == keynoteID)
        name = QStringLiteral("LibreOffice Impress");
    else if (bundleID == shortcutsID)
        name = QStringLiteral("Apple Shortcuts");
    return AutomationApp{QUrl::fromLocalFile(QStringLiteral("/Unavailable/") + bundleID + QStringLiteral(".app")), name,
                         bundleID, std::nullopt};
}

AutomationApp GuidedBuilderState::unavailableApp(const QString& bundleID) const {
    AutomationApp app = placeholder(bundleID);
    if (app.name == bundleID) {
        const auto workspace = m_model.settings().workspace();
        if (const auto entry = workspace.applications.constFind(bundleID);
            entry != workspace.applications.cend() && !entry->name.isEmpty())
            app.name = entry->name;
    }
    return app;
}

QList<Outcome> GuidedBuilderState::choices(const AutomationApp& app) {
    using Kind = Outcome::Kind;
    QList<Outcome> result;
    for (const auto action : editorDedicatedActions(builtInActions(app)))
        result.append(Outcome::builtIn(action));
    const QList<Kind> further = app.bundleID.isEmpty()
                                    ? QList<Kind>{Kind::file, Kind::url}
                                    : QList<Kind>{Kind::open, Kind::keyboard, Kind::menu, Kind::file, Kind::url};
    // Menus are offered only where they can be read: over a running accessibility bus.
    const bool menus = platform().accessibility().isAvailable();
    for (const auto kind : further) {
        if (kind != Kind::menu || menus)
            result.append(Outcome::of(kind));
    }
    return result;
}

QList<Outcome> GuidedBuilderState::offeredChoices(const AutomationApp& app) const {
    QList<Outcome> result = choices(app);
    // m_menusUnreadable was found out for the selected application, so it must not hide menus for
    // another one passed in.
    if (m_menusUnreadable && m_selection == app.url)
        result.removeAll(Outcome::of(Outcome::Kind::menu));
    // A stored Apple Shortcut step keeps its choice; nothing new can be made of one here.
    if (m_outcome.is(Outcome::Kind::shortcut))
        result.append(m_outcome);
    return result;
}

QStringList GuidedBuilderState::recentApps() {
    const auto stored = platform().keyValueStore().value(recentAppsKey);
    if (!stored)
        return {};
    return stored->toString().split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

void GuidedBuilderState::writeRecentApps(const QString& bundleID) {
    // Moves the ID to the front without a duplicate: with a|b|c stored, writing b gives b|a|c.
    // What exceeds recentAppsLimit falls off the old end.
    QStringList recent{bundleID};
    for (const auto& id : recentApps()) {
        if (id != bundleID)
            recent.append(id);
    }
    // A failed write keeps the earlier list; the ranking is only a convenience.
    platform().keyValueStore().setValue(recentAppsKey, recent.mid(0, recentAppsLimit).join(QLatin1Char('|')));
}

// None when nothing is selected and also when the selected URL is not in m_apps, so callers must
// handle a selection that does not resolve.
std::optional<AutomationApp> GuidedBuilderState::app() const {
    if (!m_selection)
        return std::nullopt;
    if (*m_selection == generic().url)
        return generic();
    for (const auto& app : m_apps) {
        if (app.url == *m_selection)
            return app;
    }
    return std::nullopt;
}

QList<AutomationApp> GuidedBuilderState::filtered() const {
    const QStringList recent = recentApps();
    struct Ranked {
        qsizetype key;
        AutomationApp app;
    };
    QList<Ranked> ranked;
    for (const auto& app : m_apps) {
        if (!m_search.isEmpty() && !Text::localizedContains(app.name, m_search))
            continue;
        // Recent applications rank by their position, 0 being the latest; then come those with
        // built-in actions at 20 and the rest at 30. With B and A as the recent list, B gets 0, A
        // gets 1 and Spotify gets 20. Recent entries stay in front as long as recentAppsLimit is
        // not above 20.
        qsizetype key = recent.indexOf(app.bundleID);
        if (key < 0)
            key = builtInActions(app).isEmpty() ? 30 : 20;
        ranked.append({key, app});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.key != b.key)
            return a.key < b.key;
        return Text::localizedCompare(a.app.name, b.app.name) < 0;
    });
    QList<AutomationApp> result;
    result.reserve(ranked.size());
    for (auto& entry : ranked)
        result.append(std::move(entry.app));
    return result;
}

void GuidedBuilderState::setSearch(const QString& text) {
    if (text == m_search)
        return;
    m_search = text;
    emit changed();
}

void GuidedBuilderState::choose(const AutomationApp& app) {
    using Kind = Outcome::Kind;
    // Picking the current application again keeps the outcome and the menus; it just ends the
    // browsing and refreshes the recent list.
    if (m_selection != app.url) {
        setSelection(app.url);
        if (app.bundleID.isEmpty() && !m_outcome.is(Kind::file) && !m_outcome.is(Kind::url) &&
            !m_outcome.is(Kind::shortcut))
            m_outcome = Outcome();
        // A built-in action survives just when the new application has it too: spotifyPlay is
        // dropped when the presenter application is chosen.
        if (const auto action = m_outcome.builtInAction(); action && !builtInActions(app).contains(*action))
            m_outcome = Outcome();
        // Scripting commands belong to one application.
        if (m_outcome.is(Kind::native))
            m_outcome = Outcome();
        // Paths and menus read from the former application mean nothing in the new one.
        m_menuPath.clear();
        m_menus.clear();
        if (!m_outcome.is(Kind::choose))
            suggest(app);
    }
    m_browsing = false;
    if (!app.bundleID.isEmpty())
        writeRecentApps(app.bundleID);
    emit changed();
}

void GuidedBuilderState::select(const Outcome& choice, const AutomationApp& app) {
    if (choice == m_outcome)
        return;
    m_outcome = choice;
    m_parameterEdited = false;
    if (choice.is(Outcome::Kind::native)) {
        if (const auto command = nativeCommand()) {
            // Values are keyed by parameter position, so those of another command would land on
            // the wrong parameters.
            m_values.clear();
            for (qsizetype i = 0; i < command->parameters.size(); ++i) {
                const auto& parameter = command->parameters[i];
                // A required boolean starts as true, so it has a value without being touched; an
                // optional one stays out of m_values until setParameterSet() or setValue() adds
                // it.
                if (parameter.type == QStringLiteral("boolean") && !parameter.optional)
                    m_values.insert(i, QStringLiteral("true"));
            }
        }
    }
    suggest(app);
    // The last test belonged to the former outcome, so its marks and its message go.
    m_testStarted.reset();
    m_testLabel.reset();
    m_feedback.clear();
    emit changed();
}

void GuidedBuilderState::setBrowsing(bool browsing) {
    if (browsing == m_browsing)
        return;
    m_browsing = browsing;
    emit changed();
}

void GuidedBuilderState::editName(const QString& text) {
    m_name = text;
    m_customizedName = true;
    emit changed();
}

// Like the setters for the menu path, the file and the presentation, this keeps the value even if
// app() finds nothing; just the suggestion is skipped then.
void GuidedBuilderState::recordShortcut(const RecordedShortcut& shortcut) {
    m_parameterEdited = true;
    m_shortcut = shortcut;
    if (const auto selected = app())
        suggest(*selected);
    emit changed();
}

void GuidedBuilderState::chooseMenuPath(const QStringList& path) {
    m_parameterEdited = true;
    m_menuPath = path;
    if (const auto selected = app())
        suggest(*selected);
    emit changed();
}

void GuidedBuilderState::chooseFile(const QUrl& file) {
    m_parameterEdited = true;
    m_file = file;
    if (const auto selected = app())
        suggest(*selected);
    emit changed();
}

// The bookmark is replaced together with the file, even by none, so an old bookmark does not stay
// beside a new file.
void GuidedBuilderState::choosePresentation(const QUrl& file, std::optional<QByteArray> bookmark) {
    m_parameterEdited = true;
    m_keynoteFile = file;
    m_keynoteBookmark = std::move(bookmark);
    if (const auto selected = app())
        suggest(*selected);
    emit changed();
}

// For /home/me/talks/a.odp this is /home/me/talks if that folder still exists, even when the file
// itself is gone. A remote URL, a missing folder or no choice at all gives the home folder.
QString GuidedBuilderState::chooserFolder(bool presentation) const {
    const std::optional<QUrl>& chosen = presentation ? m_keynoteFile : m_file;
    if (chosen && chosen->isLocalFile()) {
        const QFileInfo folder(QFileInfo(chosen->toLocalFile()).absolutePath());
        if (folder.isDir())
            return folder.absoluteFilePath();
    }
    return QDir::homePath();
}

void GuidedBuilderState::setWebsite(const QString& text) {
    m_parameterEdited = true;
    m_website = text;
    emit changed();
}

void GuidedBuilderState::setShortcutName(const QString& text) {
    // Set before the comparison, so confirming the name already stored counts as an edit too.
    m_parameterEdited = true;
    if (text == m_shortcutName)
        return;
    m_shortcutName = text;
    if (const auto selected = app())
        suggest(*selected);
    emit changed();
}

void GuidedBuilderState::setSpotifyContent(const QString& text) {
    m_parameterEdited = true;
    m_spotifyContent = text;
    emit changed();
}

void GuidedBuilderState::setFade(double seconds) {
    m_parameterEdited = true;
    m_fade = seconds;
    emit changed();
}

void GuidedBuilderState::setFixedSlide(bool fixed) {
    m_parameterEdited = true;
    m_fixedSlide = fixed;
    emit changed();
}

void GuidedBuilderState::setSlide(const QString& text) {
    m_parameterEdited = true;
    m_slide = text;
    emit changed();
}

void GuidedBuilderState::setValue(qsizetype index, const QString& text) {
    m_parameterEdited = true;
    m_values.insert(index, text);
    emit changed();
}

// A parameter is set when m_values has its index, even with an empty text. Switching on keeps a
// value already there; otherwise a boolean starts as true and anything else as empty text.
void GuidedBuilderState::setParameterSet(qsizetype index, bool set) {
    m_parameterEdited = true;
    if (!set) {
        m_values.remove(index);
    } else if (!m_values.contains(index)) {
        const auto command = nativeCommand();
        const bool boolean = command && index >= 0 && index < command->parameters.size() &&
                             command->parameters[index].type == QStringLiteral("boolean");
        m_values.insert(index, boolean ? QStringLiteral("true") : QString());
    }
    emit changed();
}

std::optional<QString> GuidedBuilderState::websiteHint() const {
    const auto suggested = VisualAction::suggestedWebURL(m_website);
    if (!suggested || VisualAction::webURL(m_website))
        return std::nullopt;
    return QStringLiteral("Will open ") + suggested->toString(QUrl::FullyEncoded);
}

// Keys need an X server that takes synthetic input (XTest), which asks no consent; menus need the accessibility bus
// on, which the notice's button turns on. The keyboard is asked once: an ask may connect it.
GuidedBuilderState::Access GuidedBuilderState::sessionAccess() const {
    if (m_outcome.is(Outcome::Kind::keyboard)) { // the session's own reason: XTest on X11, the compositor's on Wayland
        const auto unavailable = platform().syntheticKeyboard().unavailableReason();
        return {!unavailable, unavailable.value_or(QString())};
    }
    // The reason is filled in even when access is present, so callers go by the flag first.
    const bool enabled = platform().accessibility().isEnabled();
    if (!platform().accessibility().isAvailable())
        return {enabled, QStringLiteral("Menu actions need the desktop\u2019s accessibility support (at-spi2-core), "
                                        "which is not running in this session.")};
    return {enabled, QStringLiteral("Menu actions read other apps through the desktop\u2019s accessibility support, "
                                    "which is off.")};
}

GuidedBuilderState::Access GuidedBuilderState::access() const {
    auto access = sessionAccess();
    // Both must agree: access lost in the session shows at once, while access gained shows only
    // after accessNoticeShown() or allowAccess() has updated m_permission.
    access.present = access.present && m_permission;
    return access;
}

bool GuidedBuilderState::canAllowAccess() const {
    return !m_outcome.is(Outcome::Kind::keyboard) && platform().accessibility().isAvailable();
}

void GuidedBuilderState::accessNoticeShown() {
    const bool granted = sessionAccess().present;
    // An unchanged result emits nothing, so a view that calls this on every refresh does not loop
    // through changed().
    if (granted == m_permission)
        return;
    m_permission = granted;
    emit changed();
}

void GuidedBuilderState::allowAccess() {
    if (!canAllowAccess())
        return;
    m_permission = platform().accessibility().requestEnable();
    // Qt applications decide at start whether to join the bus.
    m_feedback = m_permission ? QStringLiteral("Accessibility support is on. Apps that were already open must be "
                                               "restarted before their menus can be read.")
                              : QStringLiteral("Accessibility support could not be turned on. Check that "
                                               "at-spi2-core runs in this session, then try again.");
    emit changed();
}

std::optional<QString> GuidedBuilderState::bringForwardNote() const {
    using Kind = Outcome::Kind;
    const auto selected = app();
    if (!selected || selected->bundleID.isEmpty())
        return std::nullopt;
    bool raises = false;
    switch (m_outcome.kind) {
    case Kind::open:
    case Kind::keyboard:
    case Kind::menu:
    case Kind::file:
    case Kind::url:
        raises = true;
        break;
    case Kind::builtIn:
        // Just these three built-in actions get the note; native commands and Apple Shortcuts fall
        // to the default case and get none.
        raises = m_outcome.action == Action::keynoteStart || m_outcome.action == Action::keynotePresentation ||
                 m_outcome.action == Action::keynoteStop;
        break;
    default:
        break;
    }
    if (!raises)
        return std::nullopt;
    return QStringLiteral("This action can bring %1 forward.").arg(selected->name);
}
