/*
 * Backs the application picker: it finds installed applications in the background, narrows them by
 * search, and hands the chosen one to a callback. Discovery ends in setApps(), which stores the
 * sorted list; the lists shown are then derived from it on each call through filtered(). The
 * selection counts only while filtered() still shows it, so adding and the preset queries go
 * through visibleSelection(). Presets are tried out on a copy of the settings given at
 * construction, which stay unchanged here.
 */
#include "Pages/Mappings/State/WorkspacePickerState.hpp"

#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/Text.hpp"

#include <algorithm>

namespace {
// The closing slash keeps the match to whole folder names: "/System/Applications/X.app" matches,
// "/Systems/X.app" does not.
bool isSystemApplication(const AutomationApp& app) {
    return app.url.path().startsWith(QLatin1String("/System/"));
}
} // namespace

WorkspacePickerState::WorkspacePickerState(QSet<QString> visibleIDs, VarnelSettings settings, QObject* parent)
    : QObject(parent), m_visibleIDs(std::move(visibleIDs)), m_settings(std::move(settings)) {}

WorkspacePickerState::~WorkspacePickerState() {
    // The discovery task holds a plain `this`, so it must be told to stop before the object goes.
    m_discovery.cancel();
}

void WorkspacePickerState::startDiscovery(QStringList roots) {
    // A restart drops the earlier run's result; loading then stays true until the newer run
    // reaches setApps().
    m_discovery.cancel();
    m_loading = true;
    m_discovery = TaskHandle::start([this, roots](CancellationToken token) -> QCoro::Task<> {
        auto found = co_await AppDiscovery::installed(token, roots);
        // Cancelled means the picker has gone (or started again): `this` may be no more.
        if (token.isCancelled())
            co_return;
        setApps(std::move(found));
    });
    emit changed();
}

QList<AutomationApp> WorkspacePickerState::sorted(QList<AutomationApp> apps) {
    std::stable_sort(apps.begin(), apps.end(), [](const AutomationApp& a, const AutomationApp& b) {
        const bool aSystem = isSystemApplication(a);
        // Applications outside the system folder come first; names decide only within the same
        // group, and equal names keep their discovery order.
        if (aSystem != isSystemApplication(b))
            return !aSystem;
        return Text::localizedCompare(a.name, b.name) < 0;
    });
    return apps;
}

void WorkspacePickerState::setApps(QList<AutomationApp> apps) {
    m_apps = sorted(std::move(apps));
    m_loading = false;
    emit changed();
}

void WorkspacePickerState::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    emit changed();
}

void WorkspacePickerState::setSelected(const std::optional<AutomationApp>& app) {
    if (app == m_selected)
        return;
    m_selected = app;
    emit changed();
}

QList<AutomationApp> WorkspacePickerState::filtered() const {
    QStringList tokens = Text::searchTokens(m_query);
    for (auto& token : tokens)
        token = Text::searchForm(token);
    QList<AutomationApp> kept;
    for (const auto& app : m_apps) {
        // Applications that already have a card stay out whatever the search says.
        if (!m_visibleIDs.contains(app.bundleID) && Text::containsEveryToken(app.name, tokens))
            kept.append(app);
    }
    return kept;
}

QList<AutomationApp> WorkspacePickerState::presetApplications() const {
    auto apps = filtered();
    apps.removeIf([](const AutomationApp& app) { return !presetFor(app); });
    return apps;
}

QList<AutomationApp> WorkspacePickerState::otherApplications() const {
    auto apps = filtered();
    apps.removeIf([](const AutomationApp& app) { return presetFor(app).has_value(); });
    return apps;
}

std::optional<WorkspacePreset> WorkspacePickerState::presetFor(const AutomationApp& app) {
    for (const auto& preset : WorkspacePreset::all()) {
        if (preset.bundleID == app.bundleID)
            return preset;
    }
    return std::nullopt;
}

QList<Mapping> WorkspacePickerState::preview(const WorkspacePreset& preset) const {
    VarnelSettings copy = m_settings;
    preset.addMissing(copy);
    // Relies on addMissing() appending: with 5 mappings before and 7 after, the last 2 are the
    // preview.
    return copy.mappings.mid(m_settings.mappings.size());
}

bool WorkspacePickerState::previewStartsAtFixedSlide(const QList<Mapping>& preview) {
    return std::any_of(preview.cbegin(), preview.cend(),
                       [](const Mapping& mapping) { return mapping.action == Action::keynoteGoto; });
}

std::optional<AutomationApp> WorkspacePickerState::visibleSelection() const {
    if (!m_selected)
        return std::nullopt;
    const auto shown = filtered();
    // A selection hidden by the search is ignored, not cleared, so it counts again once the search
    // shows it.
    if (!shown.contains(*m_selected))
        return std::nullopt;
    return m_selected;
}

std::optional<WorkspacePreset> WorkspacePickerState::selectedPreset() const {
    const auto app = visibleSelection();
    return app ? presetFor(*app) : std::nullopt;
}

bool WorkspacePickerState::canAddWithPresets() const {
    const auto preset = selectedPreset();
    // False when the preset would add no mapping to the settings held here.
    return preset && !preview(*preset).isEmpty();
}

void WorkspacePickerState::add(const Add& add, bool withPresets) {
    const auto app = visibleSelection();
    // Checked again here, so a call without a visible selection, or with presets that add nothing,
    // does nothing.
    if (!app || (withPresets && !canAddWithPresets()))
        return;
    try {
        add(*app, withPresets ? selectedPreset() : std::nullopt);
    } catch (const InvalidSettings& error) {
        m_error = error.message();
        emit changed();
    } catch (const std::exception& error) {
        m_error = QString::fromUtf8(error.what());
        emit changed();
    }
}
