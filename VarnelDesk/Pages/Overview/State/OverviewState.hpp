#pragma once

#include "Engine/CueActivity.hpp"
#include "Engine/MappingRow.hpp"
#include "Engine/SettingsStore.hpp"
#include "Platform/Permissions/ProductPermissions.hpp"
#include "ViewKit/State/KeyboardControl.hpp"

#include "VarnelCore/LocalAction.hpp"
#include "VarnelCore/VarnelSettings.hpp"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <set>

class VarnelModel;
class Applications;

// What the Overview page derives from the settings, the cue records and the permissions, and its own view state:
// the script under review with its error, the connection guide, and the target applications found missing.
class OverviewState {
public:
    static constexpr qsizetype recentCount = 5;
    static inline const QString missingApplication = QStringLiteral("Required application unavailable");

    // The last known permissions; before the first Accessibility check no permission problem is reported.
    struct Permissions {
        bool accessibility = false;
        bool accessibilityChecked = false;
        ProductPermissions::Statuses statuses;
        // Whether the accessibility bus runs at all.
        bool accessibilityAvailable = true;
        // Where the desktop asks before keys may be sent, or cannot send them: as Settings names it.
        std::optional<KeyboardControl> keyboard = std::nullopt;
    };

    struct BlockedRow {
        MappingRow row;
        QString detail;
    };

    // One row of the attention card, with the one action that fixes it.
    struct AttentionRow {
        enum class Action { viewMapping, reviewScript, managePermissions, showNotLoaded };
        // A mapping is listed at most once in each list; a sequence may be in both.
        enum class List { waiting, blocked, handoff, notLoaded };

        List list = List::waiting;
        QString title;
        QString detail;
        Action action = Action::viewMapping;
        // The mapping to show, or the script to review.
        std::optional<QUuid> mappingID;
        std::optional<LocalAction> script;

        bool operator==(const AttentionRow&) const = default;
    };

    // The bundle identifiers every row drives, enabled or not.
    static std::set<QString> targetIDs(const VarnelSettings& settings);
    static QList<MappingRow> enabledRows(const VarnelSettings& settings);
    // Enabled scripts without approval, then enabled sequences with an unapproved script step.
    static QList<MappingRow> waiting(const VarnelSettings& settings);
    // The first five cues, newest first.
    static QList<CueActivity> recent(const QList<CueActivity>& cues);
    // The identifiers for which the workspace finds no installed application; each is looked up once.
    static std::set<QString> findMissingTargets(const std::set<QString>& targetIDs, Applications& workspace);

    // Each enabled row at most once: a missing application first, then a permission problem once checked.
    QList<BlockedRow> blockedRows(const VarnelSettings& settings, const Permissions& permissions) const;
    static bool needsHandoffPermission(const VarnelSettings& settings, const Permissions& permissions);
    // Waiting rows, blocked rows, then the display handoff's row.
    QList<AttentionRow> attentionRows(const VarnelSettings& settings, const Permissions& permissions) const;

    // The readiness counts and the attention card's rows, derived in one pass over the rows. Rows of a part of the
    // stored show that was not loaded count as nothing: one row first says what was not loaded and why.
    struct Readiness {
        qsizetype enabled = 0;
        qsizetype waiting = 0;
        qsizetype blocked = 0;
        QList<AttentionRow> attention;
    };
    Readiness readiness(const VarnelSettings& settings, const Permissions& permissions,
                        const QList<SettingsStore::NotLoaded>& notLoaded = {}) const;

    // How a line of the permission tile stands, for its symbol and colour.
    enum class Standing { unknown, good, attention, problem };
    // The accessibility bus as the Settings row names it ("Accessibility · On", "… Off", "… Not running" or
    // "… Not checked"), and how it stands: on is good, off wants attention, not running is a problem.
    static QString accessibilityLabel(const Permissions& permissions);
    static Standing accessibilityStanding(const Permissions& permissions);
    // "Keyboard control · Off" and how it stands; none where keys need nothing.
    static std::optional<QString> keyboardLabel(const Permissions& permissions);
    static Standing keyboardStanding(const Permissions& permissions);
    // Whether the row (or a step of the sequence) sends keys.
    static bool sendsKeys(const MappingRow& row);
    // Spotify's player: answering is good, refused a problem, no answer in time attention; not running or not
    // checked yet says nothing either way.
    static Standing spotifyStanding(const Permissions& permissions);
    // One application's Automation the same way (Impress not accepting yet wants attention), and the tile's: the
    // worst of Spotify's and Impress's.
    static Standing standing(const Permissions& permissions, ProductPermissions::Target target);
    static Standing automationStanding(const Permissions& permissions);
    // Automation here is Spotify's player on the session bus and Impress's pipe: the checker's summary names both.
    static QString automationLine(const QString& summary) { return summary; }

    // The missing applications, replaced as a whole by each detection.
    const std::set<QString>& missingTargets() const { return m_missingTargets; }
    void setMissingTargets(std::set<QString> missing) { m_missingTargets = std::move(missing); }

    bool showsGuide() const { return m_showGuide; }
    void setShowsGuide(bool shown) { m_showGuide = shown; }

    // The attention card lists this many rows until the user asks for all, so the cards below stay in reach.
    static constexpr qsizetype attentionShown = 5;
    bool showsAllAttention() const { return m_showAllAttention; }
    void setShowsAllAttention(bool all) { m_showAllAttention = all; }
    // The rows the card lists out of `all`.
    QList<AttentionRow> listedAttention(const QList<AttentionRow>& all) const;
    // The title of the button under the list ("Show All 12", "Show Fewer"); none when every row is listed anyway.
    std::optional<QString> attentionToggleTitle(const QList<AttentionRow>& all) const;

    // The captured copy under review; the review starts with no error.
    const std::optional<LocalAction>& approval() const { return m_approval; }
    const QString& approvalError() const { return m_approvalError; }
    void openReview(const LocalAction& script);
    void closeReview();
    // Approves exactly the reviewed copy; on refusal keeps the review open with the model's sentence.
    bool approve(VarnelModel& model);

private:
    static QList<MappingRow> enabledOf(const QList<MappingRow>& rows);
    static QList<MappingRow> waitingOf(const QList<MappingRow>& rows);
    QList<BlockedRow> blockedOf(const QList<MappingRow>& enabled, const Permissions& permissions) const;
    static bool needsHandoffPermission(const VarnelSettings& settings, const Permissions& permissions,
                                       const QList<MappingRow>& enabled);

    std::set<QString> m_missingTargets;
    bool m_showGuide = false;
    bool m_showAllAttention = false;
    std::optional<LocalAction> m_approval;
    QString m_approvalError;
};
