#include "Pages/Overview/State/OverviewState.hpp"

#include "Engine/VarnelModel.hpp"
#include "Pages/Overview/State/StartupNotice.hpp"
#include "Platform/Applications.hpp"

#include "VarnelCore/Validation.hpp"

#include <algorithm>
#include <iterator>

namespace {

// Whether the row belongs to a part of the stored show that was not loaded (its table is empty meanwhile).
bool leftOut(const MappingRow& row, const QList<SettingsStore::NotLoaded>& notLoaded) {
    using Part = SettingsStore::NotLoaded::Part;
    return std::any_of(notLoaded.begin(), notLoaded.end(), [&](const SettingsStore::NotLoaded& entry) {
        return (entry.part == Part::localActions && row.local()) ||
               (entry.part == Part::visualActions && row.visual()) || (entry.part == Part::sequences && row.sequence());
    });
}

} // namespace

std::set<QString> OverviewState::targetIDs(const VarnelSettings& settings) {
    std::set<QString> ids;
    for (const auto& row : MappingRow::all(settings)) {
        if (const auto target = row.targetID())
            ids.insert(*target);
    }
    return ids;
}

QList<MappingRow> OverviewState::enabledRows(const VarnelSettings& settings) {
    return enabledOf(MappingRow::all(settings));
}

QList<MappingRow> OverviewState::waiting(const VarnelSettings& settings) {
    return waitingOf(MappingRow::all(settings));
}

QList<MappingRow> OverviewState::enabledOf(const QList<MappingRow>& rows) {
    QList<MappingRow> enabled;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(enabled),
                 [](const MappingRow& row) { return row.requestedEnabled(); });
    return enabled;
}

QList<MappingRow> OverviewState::waitingOf(const QList<MappingRow>& rows) {
    QList<MappingRow> waiting;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(waiting),
                 [](const MappingRow& row) { return row.awaitingApproval(); });
    return waiting;
}

QList<CueActivity> OverviewState::recent(const QList<CueActivity>& cues) {
    return cues.mid(0, recentCount);
}

std::set<QString> OverviewState::findMissingTargets(const std::set<QString>& targetIDs, Applications& workspace) {
    std::set<QString> missing;
    for (const auto& id : targetIDs) {
        if (!workspace.applicationLocation(id))
            missing.insert(id);
    }
    return missing;
}

QList<OverviewState::BlockedRow> OverviewState::blockedRows(const VarnelSettings& settings,
                                                            const Permissions& permissions) const {
    return blockedOf(enabledRows(settings), permissions);
}

QList<OverviewState::BlockedRow> OverviewState::blockedOf(const QList<MappingRow>& enabled,
                                                          const Permissions& permissions) const {
    QList<BlockedRow> blocked;
    for (const auto& row : enabled) {
        const auto target = row.targetID();
        if (target && m_missingTargets.count(*target)) {
            blocked.append({row, missingApplication});
            continue;
        }
        if (permissions.keyboard && !permissions.keyboard->keysAvailable && sendsKeys(row)) {
            blocked.append({row, permissions.keyboard->blockedDetail});
            continue;
        }
        if (!permissions.accessibilityChecked)
            continue;
        if (const auto issue = row.permissionIssue(permissions.accessibility, permissions.statuses))
            blocked.append({row, *issue});
    }
    return blocked;
}

bool OverviewState::needsHandoffPermission(const VarnelSettings& settings, const Permissions& permissions) {
    return needsHandoffPermission(settings, permissions, enabledRows(settings));
}

bool OverviewState::needsHandoffPermission(const VarnelSettings& settings, const Permissions& permissions,
                                           const QList<MappingRow>& enabled) {
    if (!permissions.accessibilityChecked || permissions.accessibility)
        return false;
    if (!settings.returnToZEDIAfterPresentation() || !settings.restoreZEDIExternalOutput())
        return false;
    return std::any_of(enabled.begin(), enabled.end(),
                       [](const MappingRow& row) { return row.standard() && isKeynoteStop(row.standard()->action); });
}

QList<OverviewState::AttentionRow> OverviewState::attentionRows(const VarnelSettings& settings,
                                                                const Permissions& permissions) const {
    return readiness(settings, permissions).attention;
}

OverviewState::Readiness OverviewState::readiness(const VarnelSettings& settings, const Permissions& permissions,
                                                  const QList<SettingsStore::NotLoaded>& notLoaded) const {
    auto rows = MappingRow::all(settings);
    rows.removeIf([&](const MappingRow& row) { return leftOut(row, notLoaded); });
    const auto enabled = enabledOf(rows);
    const auto waiting = waitingOf(rows);
    const auto blocked = blockedOf(enabled, permissions);
    Readiness readiness{enabled.size(), waiting.size(), blocked.size(), {}};
    auto& attention = readiness.attention;
    attention.reserve(waiting.size() + blocked.size() + 2);
    if (const auto notice = StartupNotice::of(notLoaded)) {
        attention.append({AttentionRow::List::notLoaded, notice->summary, notice->reasons,
                          AttentionRow::Action::showNotLoaded, std::nullopt, std::nullopt});
    }
    for (const auto& row : waiting) {
        if (const auto* script = row.local()) {
            attention.append({AttentionRow::List::waiting, row.title(),
                              QStringLiteral("Local approval required \u00B7 ") + row.address(),
                              AttentionRow::Action::reviewScript, row.id(), *script});
        } else {
            attention.append({AttentionRow::List::waiting, row.title(),
                              QStringLiteral("Review scripts in this mapping \u00B7 ") + row.address(),
                              AttentionRow::Action::viewMapping, row.id(), std::nullopt});
        }
    }
    for (const auto& [row, detail] : blocked) {
        const bool missing = detail == missingApplication;
        attention.append({AttentionRow::List::blocked, row.title(), detail,
                          missing ? AttentionRow::Action::viewMapping : AttentionRow::Action::managePermissions,
                          row.id(), std::nullopt});
    }
    if (needsHandoffPermission(settings, permissions, enabled)) {
        attention.append({AttentionRow::List::handoff, QStringLiteral("Display Handoff"),
                          QStringLiteral("External ZEDI output restoration requires Accessibility."),
                          AttentionRow::Action::managePermissions, std::nullopt, std::nullopt});
    }
    return readiness;
}

QString OverviewState::accessibilityLabel(const Permissions& permissions) {
    return QStringLiteral("Accessibility \u00B7 ") +
           ProductPermissions::accessibilityLabel(ProductPermissions::accessibilityState(
               permissions.accessibility, permissions.accessibilityChecked, permissions.accessibilityAvailable));
}

std::optional<QString> OverviewState::keyboardLabel(const Permissions& permissions) {
    if (!permissions.keyboard)
        return std::nullopt;
    return QStringLiteral("Keyboard control \u00B7 ") + permissions.keyboard->status;
}

OverviewState::Standing OverviewState::keyboardStanding(const Permissions& permissions) {
    using KeyStanding = KeyboardControl::Standing;
    switch (permissions.keyboard ? permissions.keyboard->standing : KeyStanding::pending) {
    case KeyStanding::good:
        return Standing::good;
    case KeyStanding::attention:
        return Standing::attention;
    case KeyStanding::problem:
        return Standing::problem;
    case KeyStanding::pending:
        break;
    }
    return Standing::unknown;
}

bool OverviewState::sendsKeys(const MappingRow& row) {
    if (const auto* visual = row.visual())
        return std::holds_alternative<VisualAction::Keyboard>(visual->operation);
    if (const auto* sequence = row.sequence())
        return std::any_of(sequence->steps.begin(), sequence->steps.end(), [](const SequenceStep& step) {
            const auto stepRow = MappingRow::fromStep(step);
            return stepRow && sendsKeys(*stepRow);
        });
    return false;
}

OverviewState::Standing OverviewState::accessibilityStanding(const Permissions& permissions) {
    using State = ProductPermissions::AccessibilityState;
    switch (ProductPermissions::accessibilityState(permissions.accessibility, permissions.accessibilityChecked,
                                                   permissions.accessibilityAvailable)) {
    case State::on:
        return Standing::good;
    case State::off:
        return Standing::attention;
    case State::notRunning:
        return Standing::problem;
    case State::notChecked:
        break;
    }
    return Standing::unknown;
}

OverviewState::Standing OverviewState::standing(const Permissions& permissions, ProductPermissions::Target target) {
    using Kind = ProductPermissions::Status::Kind;
    const auto found = permissions.statuses.find(target);
    if (found == permissions.statuses.end())
        return Standing::unknown;
    switch (found->second.kind()) {
    case Kind::allowed:
        return Standing::good;
    case Kind::denied:
        return Standing::problem;
    case Kind::needsApproval:
    case Kind::timedOut:
    case Kind::unavailable:
    case Kind::notAccepting:
    case Kind::settingsRefused:
        return Standing::attention;
    case Kind::checking:
    case Kind::appNotRunning:
    case Kind::acceptsAtStart:
    case Kind::appNotInstalled:
        break;
    }
    return Standing::unknown;
}

OverviewState::Standing OverviewState::spotifyStanding(const Permissions& permissions) {
    return standing(permissions, ProductPermissions::Target::spotify);
}

OverviewState::Standing OverviewState::automationStanding(const Permissions& permissions) {
    // The worst of the applications the tile names; the enumeration runs from unknown to problem.
    Standing worst = Standing::unknown;
    for (const auto target : ProductPermissions::checkedTargets)
        worst = std::max(worst, standing(permissions, target));
    return worst;
}

void OverviewState::openReview(const LocalAction& script) {
    m_approvalError.clear();
    m_approval = script;
}

void OverviewState::closeReview() {
    m_approval.reset();
    m_approvalError.clear();
}

bool OverviewState::approve(VarnelModel& model) {
    if (!m_approval)
        return false;
    try {
        model.approveSavedRevision(*m_approval);
    } catch (const InvalidSettings& error) {
        m_approvalError = error.message();
        return false;
    }
    m_approval.reset();
    return true;
}

QList<OverviewState::AttentionRow> OverviewState::listedAttention(const QList<AttentionRow>& all) const {
    return m_showAllAttention ? all : all.mid(0, attentionShown);
}

std::optional<QString> OverviewState::attentionToggleTitle(const QList<AttentionRow>& all) const {
    if (all.size() <= attentionShown)
        return std::nullopt;
    if (m_showAllAttention)
        return QStringLiteral("Show Fewer");
    return QStringLiteral("Show All %1 (%2 More)").arg(all.size()).arg(all.size() - attentionShown);
}
