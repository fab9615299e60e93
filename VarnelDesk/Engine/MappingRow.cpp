/*
 * Presents standard mappings, guided actions, local scripts and sequences as one kind of row, so
 * that a list can show, filter and search them alike. Each row holds one payload in a variant, and
 * nearly every answer is a visit over it. A sequence derives its target and its permission issue
 * by turning its steps into temporary rows through fromStep() and asking those. The search text is
 * built on first use and then kept, and keepSearchForm() can hand it on to a newer row with an
 * equal payload.
 */
#include "Engine/MappingRow.hpp"

#include "Platform/Keys/ShortcutText.hpp"
#include "VarnelCore/Text.hpp"

#include <QLocale>

#include <algorithm>

namespace {

// Merges several lambdas into one visitor. An exact parameter type wins over a generic "const
// auto&" lambda, which is why the visits below can name the exceptions and leave the rest to one
// generic case.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

const QString arrow = QStringLiteral(" → ");

QString fadeText(const Mapping& mapping) {
    // The stored value counts tenths of a second: 15 is shown as 1.5 and 20 as 2, since the
    // shortest form drops needless zeros. The default locale picks the decimal separator.
    const double seconds = static_cast<double>(mapping.spotifyFadeTenths()) / 10.0;
    return QStringLiteral("Fade duration: %1 s").arg(QLocale().toString(seconds, 'f', QLocale::FloatingPointShortest));
}

std::optional<QString> standardParameters(const Mapping& m) {
    // Spotify actions are handled before the switch, so its default branch covers only the
    // remaining actions, which have nothing to show.
    if (isSpotify(m.action)) {
        if (m.spotifyContent)
            return *m.spotifyContent + QStringLiteral(" · ") + fadeText(m);
        return fadeText(m);
    }
    switch (m.action) {
    case Action::shortcut:
        return m.shortcut;
    case Action::keynoteGoto:
        if (m.fixedSlide)
            return QStringLiteral("Fixed slide ") + *m.fixedSlide;
        return QStringLiteral("Slide number from OSC");
    case Action::keynotePresentation:
        // Only the file name is shown, not the whole path; with no presentation URL there is no
        // parameter text.
        if (const auto url = m.presentationURL())
            return url->fileName();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<QString> standardIssue(const Mapping& m, const ProductPermissions::Statuses& statuses) {
    // The shortcut action has no automation target among the two used below, so it must leave
    // before the choice; otherwise it would be judged by Keynote's status.
    if (m.action == Action::shortcut)
        return std::nullopt;
    const auto target = isSpotify(m.action) ? ProductPermissions::Target::spotify : ProductPermissions::Target::keynote;
    const auto found = statuses.find(target);
    // A target without an entry in the map counts as no problem: a warning appears only once a
    // status is known to be bad.
    if (found != statuses.end() && found->second.isProblem())
        return QStringLiteral("Automation approval required");
    return std::nullopt;
}

} // namespace

// Three-way choice in which the presenter application is the fallback, so a new action that is
// neither Spotify nor a shortcut is attributed to it automatically.
QString integrationBundleID(Action action) {
    if (isSpotify(action))
        return QStringLiteral("com.spotify.client");
    if (action == Action::shortcut)
        return QStringLiteral("com.apple.shortcuts");
    return presenterApplicationID;
}

QList<MappingRow> MappingRow::all(const VarnelSettings& settings) {
    // The accessors return lists by value, so each is held once here, both to size the result and
    // to iterate over it.
    const auto visual = settings.visualActions();
    const auto local = settings.localActions();
    const auto sequences = settings.sequences();
    QList<MappingRow> rows;
    rows.reserve(settings.mappings.size() + visual.size() + local.size() + sequences.size());
    // Rows come out grouped by kind, each group in its saved order. Disabled entries are included;
    // nothing is filtered here.
    for (const auto& mapping : settings.mappings)
        rows.append(mapping);
    for (const auto& action : visual)
        rows.append(action);
    for (const auto& script : local)
        rows.append(script);
    for (const auto& sequence : sequences)
        rows.append(sequence);
    return rows;
}

// A wait has no row because it acts on no application; callers must handle the empty result. The
// other step kinds are wrapped as they are.
std::optional<MappingRow> MappingRow::fromStep(const SequenceStep& step) {
    return std::visit(Overloaded{
                          [](const SequenceStep::Wait&) -> std::optional<MappingRow> { return std::nullopt; },
                          [](const auto& payload) -> std::optional<MappingRow> { return MappingRow(payload); },
                      },
                      step.value);
}

QUuid MappingRow::id() const {
    // Local actions offer their values through accessor methods while the other payloads have
    // plain fields, hence the separate case here and in the methods below.
    return std::visit(Overloaded{
                          [](const LocalAction& l) { return l.id(); },
                          [](const auto& entry) { return entry.id; },
                      },
                      m_payload);
}

QString MappingRow::address() const {
    return std::visit(Overloaded{
                          [](const LocalAction& l) { return l.address(); },
                          [](const auto& entry) { return entry.address; },
                      },
                      m_payload);
}

QString MappingRow::title() const {
    return std::visit(Overloaded{
                          [](const Mapping& m) { return m.displayName.value_or(::displayTitle(m.action)); },
                          [](const LocalAction& l) { return l.name(); },
                          [](const auto& entry) { return entry.name; },
                      },
                      m_payload);
}

std::optional<QString> MappingRow::targetID() const {
    return std::visit(Overloaded{
                          [](const Mapping& m) -> std::optional<QString> { return integrationBundleID(m.action); },
                          [](const VisualAction& v) -> std::optional<QString> {
                              // An empty bundle ID means the default handler opens the file or
                              // address, so there is no application to name.
                              if (v.bundleID.isEmpty())
                                  return std::nullopt;
                              return v.bundleID;
                          },
                          [](const LocalAction&) -> std::optional<QString> { return std::nullopt; },
                          [](const SequenceMapping& s) -> std::optional<QString> {
                              // A sequence has a target only if its steps agree on one. Two
                              // Keynote steps with a wait between them give the presenter
                              // application; adding a Spotify step gives none. Steps without a
                              // target are skipped and do not break the agreement, and a sequence
                              // made only of waits has none.
                              std::optional<QString> only;
                              for (const auto& step : s.steps) {
                                  const auto row = fromStep(step);
                                  const auto target = row ? row->targetID() : std::nullopt;
                                  if (!target)
                                      continue;
                                  if (only && *only != *target)
                                      return std::nullopt;
                                  only = target;
                              }
                              return only;
                          },
                      },
                      m_payload);
}

// The state of the switch alone, whether or not approval has been given. active() adds the
// approval conditions, so the two can differ for scripts and sequences.
bool MappingRow::requestedEnabled() const {
    return std::visit(Overloaded{
                          [](const Mapping& m) { return m.enabled(); },
                          [](const LocalAction& l) { return l.enabled(); },
                          [](const auto& entry) { return entry.enabled; },
                      },
                      m_payload);
}

bool MappingRow::active() const {
    return std::visit(Overloaded{
                          [](const Mapping& m) { return m.enabled(); },
                          [](const VisualAction& v) { return v.enabled; },
                          [](const LocalAction& l) { return l.isRunnable(); },
                          [](const SequenceMapping& s) { return s.enabled && !s.unapproved(); },
                      },
                      m_payload);
}

// For an enabled sequence this is the exact opposite of active(); for a disabled one both are
// false. Mappings and guided actions never wait for approval.
bool MappingRow::awaitingApproval() const {
    return std::visit(Overloaded{
                          [](const LocalAction& l) { return l.enabled() && !l.isApproved(); },
                          [](const SequenceMapping& s) { return s.enabled && s.unapproved(); },
                          [](const auto&) { return false; },
                      },
                      m_payload);
}

MappingScope MappingRow::scope() const {
    // Sequences must be tested first: one whose steps share a target would otherwise be filed
    // under that application. Scripts have no target and so pass the second test, leaving the
    // general scope to guided actions without a bundle ID.
    if (sequence())
        return MappingScope::sequences();
    if (auto target = targetID())
        return MappingScope::application(std::move(*target));
    if (local())
        return MappingScope::scripts();
    return MappingScope::general();
}

QString MappingRow::actionTitle() const {
    return std::visit(
        Overloaded{
            [](const Mapping& m) { return ::displayTitle(m.action); },
            [](const VisualAction& v) {
                return std::visit(
                    Overloaded{
                        [](const VisualAction::Keyboard&) { return QStringLiteral("Keyboard shortcut"); },
                        [](const VisualAction::Menu&) { return QStringLiteral("Menu command"); },
                        [](const VisualAction::File&) { return QStringLiteral("Open a file"); },
                        [](const VisualAction::Web&) { return QStringLiteral("Open a web address"); },
                        [](const VisualAction::OpenApp&) { return QStringLiteral("Open or bring app to front"); },
                    },
                    v.operation);
            },
            [](const LocalAction& l) {
                return l.language() == LocalAction::Language::shell ? QStringLiteral("Shell script")
                                                                    : QStringLiteral("AppleScript script");
            },
            [](const SequenceMapping& s) {
                // Only exactly one step takes the singular; an empty sequence reads "0 actions".
                if (s.steps.size() == 1)
                    return QStringLiteral("1 action");
                return QStringLiteral("%1 actions").arg(s.steps.size());
            },
        },
        m_payload);
}

bool MappingRow::showsShortcut() const {
    // The pointer is null for rows that are not guided actions, so it has to be tested before the
    // operation is examined.
    const VisualAction* action = visual();
    return action && std::holds_alternative<VisualAction::Keyboard>(action->operation);
}

std::optional<QString> MappingRow::parameters() const {
    return std::visit(
        Overloaded{
            [](const Mapping& m) { return standardParameters(m); },
            [](const VisualAction& v) {
                return std::visit(
                    Overloaded{
                        [](const VisualAction::Keyboard& k) -> std::optional<QString> {
                            return ShortcutText::displayHere(k.shortcut);
                        },
                        [](const VisualAction::Menu& menu) -> std::optional<QString> {
                            return menu.titles.join(arrow);
                        },
                        [](const VisualAction::File& f) -> std::optional<QString> { return f.url.path(); },
                        [](const VisualAction::Web& w) -> std::optional<QString> {
                            return w.url.toString(QUrl::FullyEncoded);
                        },
                        [](const VisualAction::OpenApp&) -> std::optional<QString> { return std::nullopt; },
                    },
                    v.operation);
            },
            [](const LocalAction& l) -> std::optional<QString> { return l.source(); },
            [](const SequenceMapping& s) -> std::optional<QString> {
                // Built from every step, waits included, for example "A → B → C". A menu path is
                // joined with the same arrow.
                QStringList titles;
                titles.reserve(s.steps.size());
                for (const auto& step : s.steps)
                    titles.append(step.title());
                return titles.join(arrow);
            },
        },
        m_payload);
}

bool MappingRow::matches(const QString& query, const QString& appName) const {
    // Splits the query and folds each token the same way as the row's text; comparing an unfolded
    // token with folded text could miss a match. To filter many rows, fold the query once and call
    // matchesFolded() directly.
    QStringList tokens = Text::searchTokens(query);
    for (auto& token : tokens)
        token = Text::searchForm(token);
    return matchesFolded(tokens, Text::searchForm(appName));
}

bool MappingRow::matchesFolded(const QStringList& foldedTokens, const QString& foldedAppName) const {
    if (foldedTokens.isEmpty())
        return true;
    // A token holds no white space, so it never spans two fields: each may be searched on its own.
    const QString& own = searchForm();
    // Every token must be found, but each may be found in either text: "go keynote" matches a row
    // with "go" in its address and "keynote" in the application name. Matching is by substring, so
    // "key" finds "keynote" too.
    return std::all_of(foldedTokens.cbegin(), foldedTokens.cend(),
                       [&](const QString& token) { return own.contains(token) || foldedAppName.contains(token); });
}

const QString& MappingRow::searchForm() const {
    // The first call stores the text in the row even though the method is const. It is held
    // through a shared pointer to a constant string, so copies of the row can share it without
    // copying the characters.
    if (!m_searchForm) {
        const QString texts =
            QStringList{title(), address(), actionTitle(), parameters().value_or(QString())}.join(QLatin1Char(' '));
        m_searchForm = std::make_shared<const QString>(Text::searchForm(texts));
    }
    return *m_searchForm;
}

void MappingRow::keepSearchForm(const MappingRow& previous) {
    // The text depends on the payload, so it is taken over only when both payloads are equal.
    // Otherwise the row keeps what it has and builds its own text when first searched.
    if (previous.m_searchForm && previous.m_payload == m_payload)
        m_searchForm = previous.m_searchForm;
}

std::optional<QString> MappingRow::permissionIssue(const ProductPermissions& permissions) const {
    // Reads the current permissions and passes them on; the other overload takes the values
    // directly, so one reading can serve many rows.
    return permissionIssue(permissions.accessibility(), permissions.statuses());
}

std::optional<QString> MappingRow::permissionIssue(bool accessibility,
                                                   const ProductPermissions::Statuses& statuses) const {
    return std::visit(Overloaded{
                          [&](const Mapping& m) { return standardIssue(m, statuses); },
                          [&](const VisualAction& v) -> std::optional<QString> {
                              // Keys go through XTest, which asks no consent; menus need the accessibility bus.
                              if (std::holds_alternative<VisualAction::Menu>(v.operation) && !accessibility)
                                  return QStringLiteral("Accessibility required");
                              return std::nullopt;
                          },
                          [](const LocalAction&) -> std::optional<QString> { return std::nullopt; },
                          [&](const SequenceMapping& s) -> std::optional<QString> {
                              // Reports the first issue in step order and stops there, so later
                              // problems surface only after it is resolved. Waits have no row and
                              // cannot raise one.
                              for (const auto& step : s.steps) {
                                  const auto row = fromStep(step);
                                  if (auto issue = row ? row->permissionIssue(accessibility, statuses) : std::nullopt)
                                      return issue;
                              }
                              return std::nullopt;
                          },
                      },
                      m_payload);
}

QString MappingRow::icon() const {
    return std::visit(Overloaded{
                          [](const Mapping& m) {
                              return isSpotify(m.action) ? QStringLiteral("music.note")
                                                         : QStringLiteral("play.rectangle");
                          },
                          [](const VisualAction&) { return QStringLiteral("macwindow"); },
                          [](const LocalAction&) { return QStringLiteral("terminal"); },
                          [](const SequenceMapping&) { return QStringLiteral("list.number"); },
                      },
                      m_payload);
}

// Wraps the payload as a sequence step. A sequence yields none, so sequences are not nested
// through this path.
std::optional<SequenceStep> MappingRow::step() const {
    return std::visit(Overloaded{
                          [](const SequenceMapping&) -> std::optional<SequenceStep> { return std::nullopt; },
                          [](const auto& entry) -> std::optional<SequenceStep> { return SequenceStep(entry); },
                      },
                      m_payload);
}

// Gives an editable sequence for any row: an existing sequence is returned as a copy, anything
// else becomes a sequence of one step. The draft keeps the id and address of the entry it came
// from, so it stands for that entry rather than for a new one.
SequenceMapping MappingRow::sequenceDraft() const {
    if (const auto* s = sequence())
        return *s;
    SequenceMapping draft;
    draft.id = id();
    draft.name = title();
    draft.address = address();
    // Copies the switch itself, not active(), so an enabled script still waiting for approval does
    // not turn into a disabled sequence.
    draft.enabled = requestedEnabled();
    // The dereference relies on the early return above: step() is empty only for sequences.
    draft.steps = {*step()};
    return draft;
}
