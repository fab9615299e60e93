/*
 * Fills the builder's fields when it is first shown and keeps them in step with the selected
 * application. open() starts reading the installed applications; the opening task then restores
 * the stored step, or selects the preferred application, and settles the address. Once opened,
 * each change of selection restarts the reading of commands and the check of menu access. The
 * coroutines hold a QPointer to the builder and test it after a service answers, before touching a
 * member, because the builder may be destroyed during the wait. Results land in members, and
 * changed() tells the views.
 */
#include "Pages/Builder/State/GuidedBuilderState.hpp"

#include "Pages/Builder/State/MappingAddressSuggestion.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Keys/ShortcutText.hpp"
#include "Platform/Platform.hpp"
#include "Platform/PlatformError.hpp"

#include "VarnelCore/Text.hpp"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

// The opening task, the commands task, loading a stored step, the name and address suggestion, menu reading and
// the Apple Shortcut names. Each task writes on the main thread and drops what arrives after the builder moved on
// (QCoro tasks cannot be cancelled: a generation or the selected application tells a stale answer).

namespace {

// Entries must be lower case, because commandsTask() lowers a command's name before the lookup.
// The whole name has to match: "Quit" is hidden, "quit all" would stay.
const QStringList hiddenCommands{QStringLiteral("quit"), QStringLiteral("make"), QStringLiteral("delete"),
                                 QStringLiteral("set"),  QStringLiteral("get"),  QStringLiteral("run")};

// The first matching type supplies its own message; any other exception falls back to what(), read
// as UTF-8.
QString failureText(const std::exception& error) {
    if (const auto* invalid = dynamic_cast<const InvalidSettings*>(&error))
        return invalid->message();
    if (const auto* platformError = dynamic_cast<const PlatformError*>(&error))
        return platformError->message();
    if (const auto* cancelled = dynamic_cast<const AutomationCancelled*>(&error))
        return cancelled->message();
    return QString::fromUtf8(error.what());
}

} // namespace

void GuidedBuilderState::open() {
    if (m_opened)
        return;
    // Set before the tasks start, because setSelection() restarts the per-application readings
    // only in an opened builder. A selection made earlier is just stored, and the two calls below
    // pick it up.
    m_opened = true;
    startCommandsTask();
    startMenuCheck();
    m_openingTask = TaskHandle::start([self = QPointer(this)](CancellationToken) -> QCoro::Task<> {
        if (self)
            co_await self->openingTask();
    });
}

QCoro::Task<> GuidedBuilderState::openingTask() {
    QPointer self(this);
    auto installed = co_await m_inputs.services.installed();
    if (!self)
        co_return;
    m_apps = std::move(installed);

    const auto& initial = m_inputs.initial;
    // The selection is tested again after the wait: if one was made while the applications were
    // being read, it stands and neither branch replaces it.
    if (initial && !m_selection) {
        AutomationApp target = generic();
        if (const auto bundleID = initial->targetID()) {
            const auto found = std::find_if(m_apps.cbegin(), m_apps.cend(),
                                            [&](const AutomationApp& app) { return app.bundleID == *bundleID; });
            // A stored step whose application is not in the list still gets an entry to select, so
            // it can be shown and edited. A step without a target identifier keeps the generic
            // application.
            target = found != m_apps.cend() ? *found : placeholder(*bundleID);
            if (!m_apps.contains(target))
                m_apps.append(target);
        }
        setSelection(target.url);
        m_browsing = false;
        load(*initial);
    } else if (!initial && !m_selection && m_inputs.preferredBundleID) {
        const QString& bundleID = *m_inputs.preferredBundleID;
        std::optional<AutomationApp> preferred;
        const auto found = std::find_if(m_apps.cbegin(), m_apps.cend(),
                                        [&](const AutomationApp& app) { return app.bundleID == bundleID; });
        if (found != m_apps.cend())
            preferred = *found;
        else
            preferred = m_inputs.services.resolve(bundleID);
        // An application card stands for its application whether or not it is installed here (Spotify, say): a
        // mapping started from it is for that application, under the name the card shows.
        if (!preferred)
            preferred = unavailableApp(bundleID);
        if (!m_apps.contains(*preferred))
            m_apps.append(*preferred);
        choose(*preferred);
    }

    // Set after both branches, so the host's address replaces the one load() copied from the row.
    // Marking it as customized makes suggest() keep it when the host gave no suggestStepAddress
    // callback.
    m_address = m_inputs.stepAddress;
    m_customizedAddress = true;
    // For a stored step the name survives this call, since load() marked it as customized; only
    // the address can change, through the host's callback.
    if (const auto selected = app(); selected && !m_outcome.is(Outcome::Kind::choose))
        suggest(*selected);
    m_loading = false;
    emit changed();
}

void GuidedBuilderState::setSelection(std::optional<QUrl> selection) {
    if (selection == m_selection)
        return;
    // Emits nothing itself, so the caller has to announce the change. The unreadable flag
    // described the former application and is reset until the new check answers.
    m_selection = std::move(selection);
    m_menusUnreadable = false;
    if (m_opened) {
        startCommandsTask();
        startMenuCheck();
    }
}

void GuidedBuilderState::startMenuCheck() {
    m_menuCheckTask.cancel();
    const auto selected = app();
    if (!selected || selected->bundleID.isEmpty())
        return;
    m_menuCheckTask = TaskHandle::start([self = QPointer(this), selected](CancellationToken) -> QCoro::Task<> {
        if (!self)
            co_return;
        const bool readable = co_await self->m_inputs.services.menusReadable(selected->bundleID);
        // The last test skips an answer that changes nothing: readable true with m_menusUnreadable
        // false compares true with true and returns, while readable false compares false with true
        // and goes on to set the flag.
        if (!self || self->app() != selected || readable == !self->m_menusUnreadable)
            co_return;
        self->m_menusUnreadable = !readable;
        emit self->changed();
    });
}

void GuidedBuilderState::startCommandsTask() {
    // Raising the generation makes every earlier reading stale, even one for the same application.
    // The old commands are cleared at once, so they are not offered for the new selection while
    // its own are being read.
    const quint64 generation = ++m_commandsGeneration;
    m_commandsTask.cancel();
    m_appCommands.clear();
    m_commandsTask =
        TaskHandle::start([self = QPointer(this), generation, selected = app()](CancellationToken) -> QCoro::Task<> {
            if (self)
                co_await self->commandsTask(generation, selected);
        });
}

QCoro::Task<> GuidedBuilderState::commandsTask(quint64 generation, std::optional<AutomationApp> selected) {
    QPointer self(this);
    if (!selected || selected->bundleID.isEmpty())
        co_return;
    QList<ScriptCommand> commands;
    try {
        commands = co_await m_inputs.services.commands(*selected);
    } catch (const std::exception&) {
        co_return; // an unreadable dictionary offers no commands, and says nothing
    }
    // self comes first: the generation is a member and cannot be read once the builder is gone.
    if (!self || generation != m_commandsGeneration)
        co_return;
    QList<ScriptCommand> kept;
    for (const auto& command : commands) {
        if (!command.unsupportedReason() && !hiddenCommands.contains(command.name.toLower()))
            kept.append(command);
    }
    m_appCommands = std::move(kept);
    emit changed();
}

void GuidedBuilderState::load(const MappingRow& row) {
    // The row's own identifier replaces the random one a new builder starts with, so the edited
    // step keeps its identity.
    m_mappingID = row.id();
    m_name = row.title();
    m_address = row.address();
    m_enabled = row.requestedEnabled();
    m_customizedName = true;
    m_customizedAddress = true;
    // A stored step's parameters are the user's: what is wrong with them is said at once.
    m_parameterEdited = true;
    if (const auto* mapping = row.standard()) {
        // A shortcut action gets its own outcome kind instead of builtIn, which is why
        // suggestionLabel() and the choices treat it apart from the other stored actions.
        m_outcome = mapping->action == Action::shortcut ? Outcome::of(Outcome::Kind::shortcut)
                                                        : Outcome::builtIn(mapping->action);
        m_shortcutName = mapping->shortcut;
        m_slide = mapping->fixedSlide.value_or(QStringLiteral("1"));
        m_fixedSlide = mapping->fixedSlide.has_value();
        // Stored tenths become seconds: 15 loads as 1.5, and fadeTenths() turns that back into 15.
        // A missing value loads as 0.
        m_fade = mapping->fadeTenths ? static_cast<double>(*mapping->fadeTenths) / 10.0 : 0.0;
        m_spotifyContent = mapping->spotifyContent.value_or(QString());
        m_keynoteFile = mapping->presentationURL();
        m_keynoteBookmark = mapping->presentationBookmark;
    } else if (const auto* action = row.visual()) {
        loadOperation(*action);
    }
    emit changed();
}

void GuidedBuilderState::loadOperation(const VisualAction& action) {
    using Kind = Outcome::Kind;
    // Menu items and feedback left from an earlier choice do not belong to the loaded step.
    m_menus.clear();
    m_feedback.clear();
    std::visit(
        [this](const auto& operation) {
            using T = std::decay_t<decltype(operation)>;
            // decltype gives a const reference here, so T is decayed first; without that no branch
            // would match and each operation would load as Open.
            if constexpr (std::is_same_v<T, VisualAction::Keyboard>) {
                m_outcome = Outcome::of(Kind::keyboard);
                m_shortcut = operation.shortcut;
            } else if constexpr (std::is_same_v<T, VisualAction::Menu>) {
                m_outcome = Outcome::of(Kind::menu);
                m_menuPath = operation.titles;
            } else if constexpr (std::is_same_v<T, VisualAction::File>) {
                m_outcome = Outcome::of(Kind::file);
                m_file = operation.url;
            } else if constexpr (std::is_same_v<T, VisualAction::Web>) {
                m_outcome = Outcome::of(Kind::url);
                // Fully encoded text keeps the address in its escaped form: a space in the path
                // shows as %20.
                m_website = operation.url.toString(QUrl::FullyEncoded);
            } else {
                m_outcome = Outcome::of(Kind::open);
            }
        },
        action.operation);
    emit changed();
}

QString GuidedBuilderState::suggestionLabel() const {
    using Kind = Outcome::Kind;
    switch (m_outcome.kind) {
    case Kind::builtIn:
        if (m_outcome.action == Action::keynotePresentation)
            return m_keynoteFile ? QStringLiteral("Start ") + QFileInfo(m_keynoteFile->path()).completeBaseName()
                                 : QStringLiteral("Start Specific Presentation");
        return outcomeLabel();
    case Kind::open:
        return QStringLiteral("Open");
    case Kind::keyboard:
        return m_shortcut ? QStringLiteral("Shortcut ") + ShortcutText::displayHere(*m_shortcut)
                          : QStringLiteral("Shortcut");
    case Kind::menu:
        return m_menuPath.isEmpty() ? QStringLiteral("Menu Item") : m_menuPath.last();
    case Kind::file:
        return m_file ? QStringLiteral("Open ") + QFileInfo(m_file->path()).fileName() : QStringLiteral("Open File");
    case Kind::shortcut:
        return m_shortcutName.isEmpty() ? QStringLiteral("Run Shortcut") : QStringLiteral("Run ") + m_shortcutName;
    default:
        return outcomeLabel();
    }
}

void GuidedBuilderState::suggest(const AutomationApp& app) {
    const QString label = suggestionLabel();
    // The presenter's own actions name it by its short name ("Impress Next" for LibreOffice Impress).
    const QString shortName = app.bundleID == presenterApplicationID ? QStringLiteral("Impress") : app.name;
    // Avoids naming the application twice: "Open" for Files becomes "Files · Open", while "Impress
    // Next" stays as it is. The empty name is excluded because any text contains the empty string.
    const bool containsName = !app.name.isEmpty() && (label.contains(app.name, Qt::CaseInsensitive) ||
                                                      label.contains(shortName, Qt::CaseInsensitive));
    const QString title = containsName ? label : app.name + QStringLiteral(" · ") + label;
    if (!m_customizedName)
        m_name = Text::prefixUtf8Bytes(title, suggestedNameBytes);
    QString action = label;
    if (!app.name.isEmpty()) {
        // The full name goes before the short one. In the other order "LibreOffice Impress Next"
        // would lose "Impress" first and keep "LibreOffice" in the address.
        action.remove(app.name, Qt::CaseInsensitive);
        action.remove(shortName, Qt::CaseInsensitive);
    }
    const QString base = MappingAddressSuggestion::base(app.bundleID.isEmpty() ? std::nullopt : std::optional(app.name),
                                                        action, m_outcome.builtInAction(), app.bundleID);
    // The host's callback decides even when the address is marked as customized. The model's
    // suggestion is used only without a callback and while the address is still unmarked.
    if (m_inputs.suggestStepAddress)
        m_address = m_inputs.suggestStepAddress(base);
    else if (!m_customizedAddress)
        m_address = m_model.suggestedAddress(base);
    emit changed();
}

void GuidedBuilderState::discoverMenus(const AutomationApp& app, bool allowActivation) {
    if (!platform().accessibility().isEnabled()) {
        m_feedback = QStringLiteral("Turn on accessibility support first, then try Find Menu Items again.");
        emit changed();
        return;
    }
    m_menuLoading = true;
    m_feedback.clear();
    emit changed();
    m_menusTask = TaskHandle::start([self = QPointer(this), app, allowActivation](CancellationToken) -> QCoro::Task<> {
        if (self)
            co_await self->menusTask(app, allowActivation);
    });
}

QCoro::Task<> GuidedBuilderState::menusTask(AutomationApp target, bool allowActivation) {
    QPointer self(this);
    std::optional<MenuAutomation::Discovery> discovery;
    QString failure;
    bool unreachable = false;
    try {
        discovery = co_await m_inputs.services.discoverMenus(target.bundleID, allowActivation);
    } catch (const MenusUnreachable& error) {
        // Opening the app would not help: say why at once.
        failure = error.message();
        unreachable = true;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    // Cleared ahead of the selection test, so a reading the user has left also ends the loading
    // state.
    m_menuLoading = false;
    const auto selected = app();
    if (!selected || selected->url != target.url) {
        emit changed(); // a reading for an application the user has left
        co_return;
    }
    // Keeps the target with the question, so confirmMenuActivation() reads the application that
    // was asked about.
    auto ask = [this, &target] {
        m_menuTarget = target;
        m_confirmingMenuActivation = true;
    };
    if (discovery) {
        m_menus = discovery->choices;
        if (discovery->incomplete)
            m_feedback = QStringLiteral("Some menus could not be read in time. Browse the available commands or try "
                                        "again with a document open.");
        // An empty list without activation leads to the question; after activation it leads to a
        // message instead, so the user is not asked again and again. That message replaces the
        // note about an incomplete reading.
        if (discovery->choices.isEmpty()) {
            if (allowActivation)
                m_feedback = QStringLiteral("No selectable menu items were available. Try opening a document in "
                                            "the app.");
            else
                ask();
        }
    } else if (allowActivation || unreachable) {
        m_feedback = failure;
    } else {
        // The failure text is dropped here, because opening the application may cure it; a second
        // failure, with activation allowed, is shown.
        ask();
    }
    emit changed();
}

void GuidedBuilderState::confirmMenuActivation() {
    m_confirmingMenuActivation = false;
    emit changed();
    if (m_menuTarget)
        discoverMenus(*m_menuTarget, true);
}

void GuidedBuilderState::cancelMenuActivation() {
    m_confirmingMenuActivation = false;
    emit changed();
}

void GuidedBuilderState::loadShortcutNames() {
    // An empty list counts as not yet read, so a failed or empty reading is tried again on the
    // next call; the flag keeps two readings from running at once.
    if (!m_shortcutNames.isEmpty() || m_findingShortcuts)
        return;
    m_findingShortcuts = true;
    emit changed();
    m_shortcutNamesTask = TaskHandle::start([self = QPointer(this)](CancellationToken) -> QCoro::Task<> {
        if (self)
            co_await self->shortcutNamesTask();
    });
}

QCoro::Task<> GuidedBuilderState::shortcutNamesTask() {
    QPointer self(this);
    QStringList names;
    try {
        names = co_await m_inputs.services.shortcutNames();
    } catch (const std::exception&) {
        names.clear(); // no list, no message: a typed name still works
    }
    if (!self)
        co_return;
    names.removeDuplicates();
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return Text::localizedCompare(a, b) < 0; });
    m_shortcutNames = std::move(names);
    // Reached after a failure too, since the handler above only empties the list; otherwise
    // loadShortcutNames() would refuse every later attempt.
    m_findingShortcuts = false;
    emit changed();
}
