/*
 * Keeps what the Mappings page shows (layout, open card, search, selection, messages) and derives
 * the rows, cards, statuses and texts from that and the model's settings. Setters and actions
 * change a member and emit changed(), after which the derived values are to be read again. Edits
 * of mappings go to the model, and its settingsChanged signal comes back to settingsDidChange,
 * which rebuilds m_rows. Installed applications are looked up in resolveTargets alone; the other
 * methods use the result it stored. Deleting a row and removing an application take two steps, an
 * ask and a confirm, with the subject kept in between.
 */
#include "Pages/Mappings/State/MappingsPageState.hpp"

#include "Engine/VarnelModel.hpp"
#include "Executors/AppDiscovery.hpp"
#include "Platform/Applications.hpp"
#include "Platform/Clipboard.hpp"
#include "Platform/KeyValueStore.hpp"
#include "Platform/Platform.hpp"

#include "VarnelCore/Text.hpp"

#include <algorithm>

namespace {

// isWarningStatus tells plain statuses from warnings by comparing texts, so rowStatus has to
// return these constants and not a text of its own.
const QString disabledStatus = QStringLiteral("Disabled");
const QString unavailableStatus = QStringLiteral("Application unavailable");

// The words are brought into the same search form as the row texts and names they are compared
// with; an unfolded token could miss a match.
QStringList foldedTokens(const QString& query) {
    QStringList tokens = Text::searchTokens(query);
    for (auto& token : tokens)
        token = Text::searchForm(token);
    return tokens;
}

// These names win over the one kept in the workspace and the one read from the installation,
// because appName asks here first.
std::optional<QString> fixedApplicationName(const QString& bundleID) {
    if (bundleID == QLatin1String("com.spotify.client"))
        return QStringLiteral("Spotify");
    if (bundleID == presenterApplicationID)
        return QStringLiteral("LibreOffice Impress");
    if (bundleID == QLatin1String("com.apple.shortcuts"))
        return QStringLiteral("Apple Shortcuts");
    return std::nullopt;
}

// InvalidSettings carries its own message, which is preferred; for other exceptions what() is read
// as UTF-8.
QString messageOf(const std::exception& error) {
    if (const auto* invalid = dynamic_cast<const InvalidSettings*>(&error))
        return invalid->message();
    return QString::fromUtf8(error.what());
}

} // namespace

MappingsPageState::Permissions MappingsPageState::Permissions::of(const ProductPermissions& checker) {
    return Permissions{checker.isAccessibilityChecked(), checker.accessibility(), checker.statuses()};
}

MappingsPageState::MappingsPageState(VarnelModel& model, KeyValueStore& defaults, Callbacks callbacks, QObject* parent)
    : QObject(parent), m_model(model), m_defaults(defaults), m_callbacks(std::move(callbacks)) {
    // A stored value of any type but bool is ignored, and the default layout stays.
    if (const auto stored = m_defaults.value(groupedKey); stored && stored->typeId() == QMetaType::Bool)
        m_grouped = stored->toBool();
    m_rows = MappingRow::all(m_model.settings());
    m_lastSelectedScope = selectedScope();
    m_copyMark.setSingleShot(true);
    m_copyMark.setInterval(copyMarkMilliseconds);
    // Ends the mark on the copied row. The timer is single shot, so it fires once after the last
    // copy.
    connect(&m_copyMark, &QTimer::timeout, this, [this] {
        m_copied.reset();
        emit changed();
    });
    connect(&m_model, &VarnelModel::settingsChanged, this, &MappingsPageState::settingsDidChange);
}

void MappingsPageState::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    emit changed();
}

// The choice made outside the page arrives here and is not reported back; setSelectedFromPage adds
// that signal for choices made on the page. m_lastSelectedScope is brought up to date at once, so
// the next settings change does not mistake the new selection for a row that moved to another
// card. revealSelection comes before the scroll request, because it may have to open another card
// or drop the search first.
void MappingsPageState::setSelected(const std::optional<QUuid>& id) {
    if (id == m_selected)
        return;
    m_selected = id;
    m_savedElsewhere.reset();
    m_lastSelectedScope = selectedScope();
    revealSelection();
    emit scrollToSelectionRequested();
    emit changed();
}

void MappingsPageState::setSelectedFromPage(const std::optional<QUuid>& id) {
    if (id == m_selected)
        return;
    setSelected(id);
    emit selectedChanged(m_selected);
}

void MappingsPageState::setPermissions(Permissions permissions) {
    m_permissions = std::move(permissions);
    emit changed();
}

void MappingsPageState::setError(const QString& error) {
    m_error = error;
    emit changed();
}

// Rows are built anew from the settings, and a row whose identifier was there before is handed its
// predecessor for the folded search text. The hash holds positions in the old m_rows, so that list
// may be replaced only after the loop.
void MappingsPageState::updateRows() {
    QHash<QUuid, qsizetype> previous;
    previous.reserve(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        previous.insert(m_rows[i].id(), i);
    QList<MappingRow> rows = MappingRow::all(m_model.settings());
    for (auto& row : rows) {
        if (const auto found = previous.constFind(row.id()); found != previous.cend())
            row.keepSearchForm(m_rows[*found]);
    }
    m_rows = std::move(rows);
}

// The rows come first, since targetIDs and selectedScope read them. Applications are looked up
// again only when the set of identifiers has changed, not on every edit. The selection is revealed
// only when its row has moved to another scope, for example after its application was changed;
// otherwise the card and the search the user has open stay as they are.
void MappingsPageState::settingsDidChange() {
    updateRows();
    if (targetIDs() != m_lastTargetIDs)
        resolveTargets();
    const auto scopeNow = selectedScope();
    if (scopeNow != m_lastSelectedScope) {
        m_lastSelectedScope = scopeNow;
        revealSelection();
    }
    emit changed();
}

// Derived values.

QList<MappingRow> MappingsPageState::rows() const {
    // The open card narrows the rows in the grouped layout only. The flat layout lists them all,
    // even if m_scope still holds a card.
    QList<MappingRow> rows = allRows();
    if (m_grouped && m_scope)
        rows.removeIf([this](const MappingRow& row) { return row.scope() != *m_scope; });
    return rows;
}

QList<MappingRow> MappingsPageState::filter(const QList<MappingRow>& rows) const {
    const QStringList tokens = foldedTokens(m_query);
    // Without any search word the rows pass unchanged, and no names are folded.
    if (tokens.isEmpty())
        return rows;
    // A keystroke folds the query and the few application names; the rows' own texts were folded before.
    QHash<MappingScope, QString> appNames;
    QList<MappingRow> kept;
    for (const auto& row : rows) {
        const MappingScope scope = row.scope();
        auto name = appNames.constFind(scope);
        if (name == appNames.cend())
            name = appNames.insert(scope, Text::searchForm(appName(scope)));
        if (row.matchesFolded(tokens, *name))
            kept.append(row);
    }
    return kept;
}

QList<MappingRow> MappingsPageState::filtered() const {
    return filter(rows());
}

QString MappingsPageState::appName(const MappingScope& scope) const {
    switch (scope.kind()) {
    case MappingScope::Kind::general:
        return QStringLiteral("General Actions");
    case MappingScope::Kind::scripts:
        return QStringLiteral("Local Scripts");
    case MappingScope::Kind::sequences:
        return QStringLiteral("Sequences");
    case MappingScope::Kind::application:
        break;
    }
    const QString& id = scope.bundleID();
    if (auto fixed = fixedApplicationName(id))
        return *fixed;
    // One local workspace serves both the lookup and cend(), so the two iterators belong to the
    // same container.
    const auto workspace = m_model.settings().workspace();
    if (const auto entry = workspace.applications.constFind(id); entry != workspace.applications.cend())
        return entry->name;
    // The last resort is the identifier itself, so an application that is neither in the workspace
    // nor installed still has a title.
    return m_targetNames.value(id, id);
}

// Gives the reason why a copy is refused, or nothing when it is allowed. Each of the four kinds is
// counted against the limit on its own, so a full list of sequences does not stop a local action
// from being duplicated. A count equal to the limit already refuses, because the copy would be one
// too many.
std::optional<QString> MappingsPageState::duplicateRefusal(const MappingRow& row) const {
    const VarnelSettings& settings = m_model.settings();
    qsizetype count = 0;
    QString kind;
    if (row.standard()) {
        count = settings.mappings.size();
        kind = QStringLiteral("mappings");
    } else if (row.visual()) {
        count = settings.visualActions().size();
        kind = QStringLiteral("guided actions");
    } else if (row.local()) {
        count = settings.localActions().size();
        kind = QStringLiteral("local actions");
    } else {
        count = settings.sequences().size();
        kind = QStringLiteral("sequence mappings");
    }
    if (count < VarnelSettings::mappingLimit)
        return std::nullopt;
    return QStringLiteral("This show has %1 %2, the most Quorvel keeps: delete one to make room for a copy.")
        .arg(VarnelSettings::mappingLimit)
        .arg(kind);
}

QString MappingsPageState::appName(const MappingRow& row) const {
    return appName(row.scope());
}

// Collects the applications that rows aim at and those in the workspace, which may have no rows
// yet. Hidden ones are included; pickerVisibleIDs takes them out.
QSet<QString> MappingsPageState::targetIDs() const {
    QSet<QString> ids;
    for (const auto& row : m_rows) {
        if (auto target = row.targetID())
            ids.insert(*target);
    }
    const auto workspace = m_model.settings().workspace();
    for (auto it = workspace.applications.cbegin(); it != workspace.applications.cend(); ++it)
        ids.insert(it.key());
    return ids;
}

// Empty when nothing is selected and also when the selected identifier no longer has a row, as
// after a deletion.
std::optional<MappingScope> MappingsPageState::selectedScope() const {
    if (!m_selected)
        return std::nullopt;
    for (const auto& row : allRows()) {
        if (row.id() == *m_selected)
            return row.scope();
    }
    return std::nullopt;
}

// Nothing is active while the cards are showing or while the search hides the selected row. The
// selection itself stays, so the row is active again once the search lets it through.
std::optional<MappingRow> MappingsPageState::activeRow() const {
    if ((m_grouped && !m_scope) || !m_selected)
        return std::nullopt;
    for (const auto& row : filtered()) {
        if (row.id() == *m_selected)
            return row;
    }
    return std::nullopt;
}

// The first reason that applies wins: a switched-off row says "Disabled" even if its application
// is missing, and a row awaiting approval says so before any permission is looked at.
QString MappingsPageState::rowStatus(const MappingRow& row) const {
    if (!row.requestedEnabled())
        return disabledStatus;
    if (row.awaitingApproval())
        return QStringLiteral("Approval required");
    // Before the first resolveTargets the map says nothing about what is installed, so no row is
    // called unavailable until then.
    if (const auto target = row.targetID(); target && m_resolvedTargets && !m_targets.contains(*target))
        return unavailableStatus;
    // Permission answers count only once the check has been made; until then a row is not blamed
    // for a missing one.
    if (m_permissions.checked) {
        if (auto issue = row.permissionIssue(m_permissions.accessibility, m_permissions.statuses))
            return *issue;
    }
    return enabledStatus;
}

bool MappingsPageState::isWarningStatus(const QString& status) {
    return status != enabledStatus && status != disabledStatus;
}

// Groups the rows by scope, adds workspace applications without rows, drops what is hidden or
// fails the search, and sums up each remaining group. Favourites come first.
QList<WorkspaceCard> MappingsPageState::cards() const {
    const QList<MappingRow> all = allRows();
    QList<MappingScope> candidates;
    QHash<MappingScope, QList<MappingRow>> groups;
    for (const auto& row : all) {
        const MappingScope scope = row.scope();
        auto group = groups.find(scope);
        if (group == groups.end()) {
            candidates.append(scope);
            group = groups.insert(scope, {});
        }
        group->append(row);
    }
    const auto workspace = m_model.settings().workspace();
    // An application that was added but has no mappings yet gets an empty group, and so a card
    // with a count of 0.
    for (auto it = workspace.applications.cbegin(); it != workspace.applications.cend(); ++it) {
        const auto scope = MappingScope::application(it.key());
        if (!groups.contains(scope)) {
            candidates.append(scope);
            groups.insert(scope, {});
        }
    }

    const QStringList tokens = foldedTokens(m_query);
    QList<WorkspaceCard> cards;
    for (const auto& scope : candidates) {
        const bool isApplication = scope.kind() == MappingScope::Kind::application;
        // Sequences get no card in this list; their counts come from sequencesCountsLine. A hidden
        // application is skipped here, though its rows remain in the flat layout.
        if (scope.kind() == MappingScope::Kind::sequences ||
            (isApplication && workspace.hidden.contains(scope.bundleID())))
            continue;
        const QList<MappingRow>& group = groups[scope];
        WorkspaceCard card{scope, appName(scope), std::nullopt, 0, 0, false, std::nullopt};

        // A title that holds every word keeps the card; otherwise one of its rows must match the whole query.
        const QString titleForm = Text::searchForm(card.title);
        // With no search words all_of is true, so an empty search keeps each card, including those
        // without rows.
        const bool titleMatches = std::all_of(tokens.cbegin(), tokens.cend(),
                                              [&](const QString& token) { return titleForm.contains(token); });
        if (!titleMatches && std::none_of(group.cbegin(), group.cend(),
                                          [&](const MappingRow& row) { return row.matchesFolded(tokens, titleForm); }))
            continue;

        if (isApplication) {
            if (const auto location = m_targets.constFind(scope.bundleID()); location != m_targets.cend())
                card.location = *location;
            if (const auto entry = workspace.applications.constFind(scope.bundleID());
                entry != workspace.applications.cend())
                card.favorite = entry->favorite;
        }
        card.count = static_cast<int>(group.size());
        // Switched-off rows add to the count but never ask for attention, and the first problem
        // among the others is the one shown. Three rows, one off, one fine and one awaiting
        // approval, give count 3, enabled 2 and "Approval required".
        for (const auto& row : group) {
            if (!row.requestedEnabled())
                continue;
            ++card.enabled;
            if (!card.attention) {
                if (const QString status = rowStatus(row); status != enabledStatus)
                    card.attention = status;
            }
        }
        // A missing application outweighs what its rows report, and this also reaches a card that
        // has no rows.
        if (isApplication && m_resolvedTargets && !card.location)
            card.attention = unavailableStatus;
        cards.append(std::move(card));
    }
    // Within favourites and within the rest, titles are compared by the rules of the locale. Being
    // stable, the sort leaves cards with equal titles in the order they were collected.
    std::stable_sort(cards.begin(), cards.end(), [](const WorkspaceCard& a, const WorkspaceCard& b) {
        if (a.favorite != b.favorite)
            return a.favorite;
        return Text::localizedCompare(a.title, b.title) < 0;
    });
    return cards;
}

// Presets are offered only inside the card of an application that was found installed, so there
// are none before resolveTargets has run.
std::optional<WorkspacePreset> MappingsPageState::currentPreset() const {
    if (!m_scope || m_scope->kind() != MappingScope::Kind::application || !m_targets.contains(m_scope->bundleID()))
        return std::nullopt;
    for (const auto& preset : WorkspacePreset::all()) {
        if (preset.bundleID == m_scope->bundleID())
            return preset;
    }
    return std::nullopt;
}

MappingsPageState::MainArea MappingsPageState::mainArea() const {
    if (m_grouped && !m_scope)
        return MainArea::grid;
    // rows() ignores the search, so only a card without any mappings counts as empty. A search
    // without hits stays on the list, where emptyListText explains it.
    if (m_grouped && rows().isEmpty())
        return MainArea::empty;
    return MainArea::list;
}

QString MappingsPageState::scopeCountsLine() const {
    // The Sequences card counts as its grid card does.
    if (m_scope && m_scope->kind() == MappingScope::Kind::sequences)
        return sequencesCountsLine();
    // Counted before the search, so the line does not change while the user types.
    const auto shown = rows();
    const auto enabled =
        std::count_if(shown.cbegin(), shown.cend(), [](const MappingRow& row) { return row.requestedEnabled(); });
    return mappingCountsLine(static_cast<int>(shown.size()), static_cast<int>(enabled));
}

QString MappingsPageState::sequencesCountsLine() const {
    const auto sequences = m_model.settings().sequences();
    const auto enabled = std::count_if(sequences.cbegin(), sequences.cend(),
                                       [](const SequenceMapping& sequence) { return sequence.enabled; });
    return sequenceCountsLine(static_cast<int>(sequences.size()), static_cast<int>(enabled));
}

QString MappingsPageState::searchPlaceholder() const {
    return m_grouped && !m_scope ? QStringLiteral("Search apps, mappings or OSC addresses")
                                 : QStringLiteral("Search mappings");
}

bool MappingsPageState::showsLayoutPicker() const {
    return !(m_grouped && m_scope);
}

QString MappingsPageState::emptyListText() const {
    return m_query.isEmpty() ? QStringLiteral("No mappings yet") : QStringLiteral("No matching mappings");
}

// Leaves out hidden applications, so these can be told from the ones that have a card.
QSet<QString> MappingsPageState::pickerVisibleIDs() const {
    QSet<QString> ids = targetIDs();
    ids.subtract(m_model.settings().workspace().hidden);
    return ids;
}

std::optional<QString> MappingsPageState::scopeBundleID() const {
    if (m_scope && m_scope->kind() == MappingScope::Kind::application)
        return m_scope->bundleID();
    return std::nullopt;
}

// Page actions.

void MappingsPageState::open(const std::optional<MappingScope>& scope) {
    // Dropped through setSelectedFromPage, so the main window hears of it, and dropped before the
    // scope changes, so no old selection can bring its own card back. The search and the messages
    // belong to the view being left and go as well.
    setSelectedFromPage(std::nullopt);
    m_savedElsewhere.reset();
    m_scope = scope;
    m_query.clear();
    m_presetFeedback.clear();
    m_error.clear();
    emit changed();
}

// The choice is stored for the next start, and no card stays open: the grouped layout begins at
// its cards.
void MappingsPageState::chooseLayout(bool grouped) {
    m_grouped = grouped;
    m_defaults.setValue(groupedKey, grouped);
    open(std::nullopt);
}

// The edit works on a copy, so an exception thrown halfway through it leaves the model's settings
// as they were. Exceptions from the edit or the save go on to the caller, which has to show them.
void MappingsPageState::saveEdited(const std::function<void(VarnelSettings&)>& edit) {
    VarnelSettings copy = m_model.settings();
    edit(copy);
    m_model.save(copy, false);
}

void MappingsPageState::installPresets(const WorkspacePreset& preset) {
    WorkspacePreset::Outcome outcome;
    try {
        saveEdited([&](VarnelSettings& copy) { outcome = preset.addMissing(copy); });
    } catch (const std::exception& error) {
        setError(messageOf(error));
        return;
    }
    m_error.clear();
    showPresetResult(outcome);
}

// With 3 added and 1 conflict the text is "3 standard presets added. 1 skipped because…"; with 0
// and 2 it starts "No new presets added."; only 0 and 0 means that all were there already.
QString MappingsPageState::presetResultText(WorkspacePreset::Outcome outcome) {
    QString text;
    if (outcome.added >= 1)
        text = QStringLiteral("%1 standard presets added.").arg(outcome.added);
    else if (outcome.conflicts != 0)
        text = QStringLiteral("No new presets added.");
    else
        text = QStringLiteral("All standard presets already added.");
    if (outcome.conflicts >= 1)
        text += QStringLiteral(" %1 skipped because an address is in use or the mapping limit was reached.")
                    .arg(outcome.conflicts);
    return text;
}

void MappingsPageState::showPresetResult(WorkspacePreset::Outcome outcome) {
    m_presetFeedback = presetResultText(outcome);
    emit changed();
}

// Both maps are filled aside and then replace the old ones together. An application that is not
// found gets no entry, which is how rowStatus, cards and currentPreset recognise it. Keeping the
// identifiers in m_lastTargetIDs lets settingsDidChange skip the lookup until they differ.
void MappingsPageState::resolveTargets() {
    const QSet<QString> ids = targetIDs();
    QHash<QString, QString> found;
    QHash<QString, QString> names;
    auto& workspace = platform().applications();
    for (const auto& id : ids) {
        if (auto location = workspace.applicationLocation(id)) {
            // Read from the installation once per resolution, never on a redraw.
            names.insert(id, workspace.applicationName(*location));
            found.insert(id, *location);
        }
    }
    m_targets = std::move(found);
    m_targetNames = std::move(names);
    m_resolvedTargets = true;
    m_lastTargetIDs = ids;
    emit changed();
}

// Changes the layout, the card or the search as far as needed for the selected row to be shown. It
// does nothing without a selection or when the selected row is not in the list.
void MappingsPageState::revealSelection() {
    if (!m_selected)
        return;
    const auto all = allRows();
    const auto row =
        std::find_if(all.cbegin(), all.cend(), [this](const MappingRow& r) { return r.id() == *m_selected; });
    if (row == all.cend())
        return;
    if (m_grouped) {
        const MappingScope scope = row->scope();
        // A hidden application has no card, so its row can be shown only in the flat layout. The
        // switch is stored just like one made with the layout picker.
        if (scope.kind() == MappingScope::Kind::application &&
            m_model.settings().workspace().hidden.contains(scope.bundleID())) {
            m_grouped = false;
            m_defaults.setValue(groupedKey, false);
            emit changed();
            return;
        }
        m_scope = scope;
    }
    // The search is dropped only if it hides the selected row; a search that the row matches
    // stays.
    const auto shown = filtered();
    if (std::none_of(shown.cbegin(), shown.cend(), [this](const MappingRow& r) { return r.id() == *m_selected; }))
        m_query.clear();
    emit changed();
}

// The application and its presets go into one save, so they are stored together. A failure is not
// caught here: it reaches the caller before the picker is closed or the layout changed.
void MappingsPageState::addApp(const AutomationApp& app, const std::optional<WorkspacePreset>& preset) {
    std::optional<WorkspacePreset::Outcome> outcome;
    saveEdited([&](VarnelSettings& copy) {
        auto workspace = copy.workspace();
        workspace.include(app.bundleID, app.name);
        copy.setWorkspace(std::move(workspace));
        if (preset)
            outcome = preset->addMissing(copy);
    });
    showApps(false);
    if (!m_grouped) {
        m_grouped = true;
        m_defaults.setValue(groupedKey, true);
    }
    // The result is shown after open(), which clears the preset line and would wipe it out.
    open(MappingScope::application(app.bundleID));
    if (outcome)
        showPresetResult(*outcome);
}

void MappingsPageState::addGeneral() {
    showApps(false);
    if (m_callbacks.addMapping)
        m_callbacks.addMapping(std::nullopt);
}

// A repeated value emits nothing, so a handler of showingAppsChanged may call this again with the
// same value without starting a loop.
void MappingsPageState::showApps(bool showing) {
    if (showing == m_showingApps)
        return;
    m_showingApps = showing;
    emit showingAppsChanged(showing);
}

// The first three kinds are deleted by the model's own calls, while a sequence is taken out of a
// copy of the settings and saved. If that fails, the error is shown and the selection stays.
void MappingsPageState::deleteRow(const MappingRow& row) {
    try {
        if (row.standard()) {
            m_model.deleteStandardMapping(row.id());
        } else if (row.visual()) {
            m_model.deleteVisualAction(row.id());
        } else if (row.local()) {
            m_model.deleteLocalAction(row.id());
        } else {
            saveEdited([&](VarnelSettings& copy) {
                auto sequences = copy.sequences();
                sequences.removeIf([&](const SequenceMapping& sequence) { return sequence.id == row.id(); });
                copy.setSequences(std::move(sequences));
            });
        }
    } catch (const std::exception& error) {
        setError(messageOf(error));
        return;
    }
    // When the deleted row was the selected one, the first row shown under the open card and
    // search takes over, or nothing if none is left.
    if (m_selected == row.id()) {
        const auto shown = filtered();
        setSelectedFromPage(shown.isEmpty() ? std::nullopt : std::optional<QUuid>(shown.first().id()));
    }
    setError(QString());
}

void MappingsPageState::duplicate(const MappingRow& row) {
    QUuid copy;
    try {
        copy = m_model.duplicateMapping(row);
    } catch (const std::exception& error) {
        setError(QStringLiteral("Could not duplicate. ") + messageOf(error));
        return;
    }
    // The new copy is selected, and the search is cleared even if the copy matches it. setError
    // then emits the changed() that this needs, and the scroll is requested once more because the
    // longer list may have moved the copy.
    setSelectedFromPage(copy);
    m_query.clear();
    setError(QString());
    emit scrollToSelectionRequested();
}

// Runs the row directly only if it needs nothing more from the user. A mapping that takes its
// slide from OSC, an unapproved script, and a sequence that needs a slide or an approval are
// opened for editing instead. That is why the tests started here pass no slide number.
void MappingsPageState::test(const MappingRow& row) {
    if (const auto* mapping = row.standard()) {
        if (mapping->usesOSCSlide())
            edit(row);
        else
            m_model.test(*mapping, std::nullopt, m_model.settings().returnToZEDIAfterPresentation());
    } else if (const auto* action = row.visual()) {
        try {
            m_model.testVisualAction(*action);
        } catch (const std::exception& error) {
            setError(messageOf(error));
        }
    } else if (const auto* script = row.local()) {
        if (script->isApproved())
            m_model.testLocalAction(*script);
        else
            edit(row);
    } else if (const auto* sequence = row.sequence()) {
        if (sequence->hasDynamicSlide() || sequence->unapproved())
            edit(row);
        else
            m_model.testSequence(*sequence, std::nullopt);
    }
}

// Neither the approval nor the slide is checked here; SequenceMappingDetail::refreshTest keeps its
// button off until both are settled, and another caller has to do the same.
void MappingsPageState::testSequence(const MappingRow& row, std::optional<qint32> slide) {
    if (const auto* sequence = row.sequence())
        m_model.testSequence(*sequence, slide);
}

// If the clipboard refuses the text, no row is marked. Copying another row moves the mark and
// starts its time afresh.
void MappingsPageState::copy(const MappingRow& row) {
    if (!platform().clipboard().copyText(row.address()))
        return;
    m_copied = row.id();
    m_copyMark.start();
    emit changed();
}

void MappingsPageState::changeEnabled(bool enabled, const MappingRow& row) {
    try {
        m_model.setMappingEnabled(enabled, row.id());
    } catch (const std::exception& error) {
        // A refused switch selects its row, so the error appears together with the mapping it is
        // about.
        setSelectedFromPage(row.id());
        setError(messageOf(error));
        return;
    }
    setError(QString());
}

void MappingsPageState::edit(const MappingRow& row) {
    if (m_callbacks.editMapping)
        m_callbacks.editMapping(row);
}

void MappingsPageState::addSequence() {
    if (m_callbacks.addSequence)
        m_callbacks.addSequence();
}

// Returns true when the row was selected, and false when it belongs to another card than the open
// one and only a note was made. The rows are read from the settings rather than from m_rows, so
// the row just saved is found even if the list has not caught up.
bool MappingsPageState::showSaved(const QUuid& id) {
    m_savedElsewhere.reset();
    const auto rows = MappingRow::all(m_model.settings());
    const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const MappingRow& r) { return r.id() == id; });
    if (row != rows.cend() && m_grouped && m_scope && row->scope() != *m_scope) {
        const MappingScope scope = row->scope();
        const QString where = appName(scope);
        const QString text =
            scope.kind() == MappingScope::Kind::sequences
                ? QStringLiteral("“%1” has more than one step, so it is saved as a sequence, under %2.")
                      .arg(row->title(), where)
                : QStringLiteral("“%1” is saved under %2.").arg(row->title(), where);
        // The selection is left alone on this path, because selecting the row would make
        // revealSelection open the other card.
        m_savedElsewhere = SavedElsewhere{id, text, QStringLiteral("Show in ") + where};
        emit changed();
        return false;
    }
    setSelectedFromPage(id);
    return true;
}

void MappingsPageState::showSavedElsewhere() {
    if (!m_savedElsewhere)
        return;
    // The identifier is copied before the note that holds it is reset. The final changed() is
    // needed because setSelectedFromPage emits nothing for a row that was already selected, while
    // the note has gone all the same.
    const QUuid id = m_savedElsewhere->id;
    m_savedElsewhere.reset();
    setSelectedFromPage(id);
    emit changed();
}

void MappingsPageState::addMapping(const std::optional<QString>& bundleID) {
    if (m_callbacks.addMapping)
        m_callbacks.addMapping(bundleID);
}

void MappingsPageState::toggleFavorite(const WorkspaceCard& card) {
    if (card.scope.kind() != MappingScope::Kind::application)
        return;
    try {
        saveEdited([&](VarnelSettings& copy) {
            auto workspace = copy.workspace();
            workspace.toggleFavorite(card.scope.bundleID(), card.title);
            copy.setWorkspace(std::move(workspace));
        });
    } catch (const std::exception& error) {
        setError(messageOf(error));
        return;
    }
    setError(QString());
}

// Keeps its own copy of the row, so the question stays about this row even if the list changes
// before the answer.
void MappingsPageState::askDelete(const MappingRow& row) {
    m_deleting = row;
    emit deleteRequested();
}

void MappingsPageState::confirmDelete() {
    if (!m_deleting)
        return;
    // The row is taken out before the deletion starts, so a second confirmation finds nothing to
    // delete.
    const MappingRow row = *m_deleting;
    m_deleting.reset();
    deleteRow(row);
}

void MappingsPageState::askRemoveApp(const WorkspaceCard& card) {
    m_removingApp = card;
    emit removeAppRequested();
}

void MappingsPageState::confirmRemoveApp() {
    if (!m_removingApp)
        return;
    const WorkspaceCard card = *m_removingApp;
    m_removingApp.reset();
    // General actions and scripts have cards too but no entry in the workspace, so confirming one
    // of those changes nothing.
    if (card.scope.kind() != MappingScope::Kind::application)
        return;
    try {
        saveEdited([&](VarnelSettings& copy) {
            auto workspace = copy.workspace();
            workspace.remove(card.scope.bundleID());
            copy.setWorkspace(std::move(workspace));
        });
    } catch (const std::exception& error) {
        setError(messageOf(error));
        return;
    }
    setError(QString());
}

// Forgets both pending subjects, so a late confirmation does nothing. What the page shows does not
// depend on them, and no signal is sent.
void MappingsPageState::dismissConfirmation() {
    m_deleting.reset();
    m_removingApp.reset();
}
