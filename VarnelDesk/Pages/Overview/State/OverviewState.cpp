#include "Pages/Overview/State/OverviewState.hpp"

#include "Engine/VarnelModel.hpp"
#include "Platform/Workspace.hpp"

#include "VarnelCore/Validation.hpp"

std::set<QString> OverviewState::targetIDs(const VarnelSettings& settings) {
    std::set<QString> ids;
    for (const auto& row : MappingRow::all(settings)) {
        if (const auto target = row.targetID())
            ids.insert(*target);
    }
    return ids;
}

QList<MappingRow> OverviewState::enabledRows(const VarnelSettings& settings) {
    QList<MappingRow> rows;
    for (const auto& row : MappingRow::all(settings)) {
        if (row.requestedEnabled())
            rows.append(row);
    }
    return rows;
}

QList<MappingRow> OverviewState::waiting(const VarnelSettings& settings) {
    QList<MappingRow> rows;
    for (const auto& row : MappingRow::all(settings)) {
        if (row.awaitingApproval())
            rows.append(row);
    }
    return rows;
}

QList<CueActivity> OverviewState::recent(const QList<CueActivity>& cues) {
    return cues.mid(0, recentCount);
}

std::set<QString> OverviewState::findMissingTargets(const std::set<QString>& targetIDs, Workspace& workspace) {
    std::set<QString> missing;
    for (const auto& id : targetIDs) {
        if (!workspace.applicationLocation(id))
            missing.insert(id);
    }
    return missing;
}

QList<OverviewState::BlockedRow> OverviewState::blockedRows(const VarnelSettings& settings,
                                                            const Permissions& permissions) const {
    QList<BlockedRow> blocked;
    for (const auto& row : enabledRows(settings)) {
        const auto target = row.targetID();
        if (target && m_missingTargets.count(*target)) {
            blocked.append({row, missingApplication});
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
    if (!permissions.accessibilityChecked || permissions.accessibility)
        return false;
    if (!settings.returnToZEDIAfterPresentation() || !settings.restoreZEDIExternalOutput())
        return false;
    const auto rows = enabledRows(settings);
    return std::any_of(rows.begin(), rows.end(),
                       [](const MappingRow& row) { return row.standard() && isKeynoteStop(row.standard()->action); });
}

QList<OverviewState::AttentionRow> OverviewState::attentionRows(const VarnelSettings& settings,
                                                                const Permissions& permissions) const {
    QList<AttentionRow> rows;
    for (const auto& row : waiting(settings)) {
        if (const auto* script = row.local()) {
            rows.append({AttentionRow::List::waiting, row.title(),
                         QStringLiteral("Local approval required \u00B7 ") + row.address(),
                         AttentionRow::Action::reviewScript, row.id(), *script});
        } else {
            rows.append({AttentionRow::List::waiting, row.title(),
                         QStringLiteral("Review scripts in this mapping \u00B7 ") + row.address(),
                         AttentionRow::Action::viewMapping, row.id(), std::nullopt});
        }
    }
    for (const auto& [row, detail] : blockedRows(settings, permissions)) {
        const bool missing = detail == missingApplication;
        rows.append({AttentionRow::List::blocked, row.title(), detail,
                     missing ? AttentionRow::Action::viewMapping : AttentionRow::Action::managePermissions, row.id(),
                     std::nullopt});
    }
    if (needsHandoffPermission(settings, permissions)) {
        rows.append({AttentionRow::List::handoff, QStringLiteral("Display Handoff"),
                     QStringLiteral("External ZEDI output restoration requires Accessibility."),
                     AttentionRow::Action::managePermissions, std::nullopt, std::nullopt});
    }
    return rows;
}

QString OverviewState::accessibilityLabel(const Permissions& permissions) {
    if (permissions.accessibility)
        return QStringLiteral("Accessibility allowed");
    return permissions.accessibilityChecked ? QStringLiteral("Accessibility not granted")
                                            : QStringLiteral("Accessibility not checked");
}

QString OverviewState::accessibilitySymbol(const Permissions& permissions) {
    return permissions.accessibility ? QStringLiteral("emblem-ok") : QStringLiteral("dialog-question");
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
