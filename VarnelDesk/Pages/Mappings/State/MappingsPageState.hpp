#pragma once

#include "Engine/MappingRow.hpp"
#include "Pages/Mappings/State/WorkspaceCard.hpp"
#include "Platform/Permissions/ProductPermissions.hpp"

#include "VarnelCore/ApplicationWorkspace.hpp"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <optional>

class VarnelModel;
class KeyValueStore;
struct AutomationApp;

// The Mappings page without its widgets: the view state (search, open card, layout, selection, pending
// confirmations, preset and error lines, the installed applications found), everything derived from it and the
// model's settings, and the page's actions. Every derived value is computed afresh on each call from the document's
// rows, which are kept from one settings change to the next with their search forms. Main thread.
class MappingsPageState final : public QObject {
    Q_OBJECT

public:
    // What the page asks of the main window: the composer on a row, for a new mapping (optionally of one
    // application), for a new sequence.
    struct Callbacks {
        std::function<void(MappingRow)> editMapping;
        std::function<void(std::optional<QString>)> addMapping;
        std::function<void()> addSequence;
    };

    // The permission checker's last answers, as the row statuses read them.
    struct Permissions {
        bool checked = false; // the checker has answered at least once
        bool accessibility = false;
        ProductPermissions::Statuses statuses;

        static Permissions of(const ProductPermissions& checker);
    };

    enum class MainArea { grid, empty, list };

    // The user-defaults key of the layout flag; true (the default) is the card layout.
    static inline const QString groupedKey = QStringLiteral("tesmic.mapping-list.grouped");
    static constexpr int copyMarkMilliseconds = 1250;

    MappingsPageState(VarnelModel& model, KeyValueStore& defaults, Callbacks callbacks, QObject* parent = nullptr);

    VarnelModel& model() const { return m_model; }

    // View state.
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const std::optional<MappingScope>& scope() const { return m_scope; }
    bool isGrouped() const { return m_grouped; }
    const std::optional<QUuid>& selected() const { return m_selected; }
    // The selection is the main window's; this follows it (and reveals the row) without reporting it back.
    void setSelected(const std::optional<QUuid>& id);
    // The user chose a row in the list (or none): the selection changes and the main window hears of it.
    void choose(const std::optional<QUuid>& id) { setSelectedFromPage(id); }
    const std::optional<QUuid>& copied() const { return m_copied; }
    const QString& presetFeedback() const { return m_presetFeedback; }
    const QString& error() const { return m_error; }
    const QHash<QString, QString>& targets() const { return m_targets; }
    bool hasResolvedTargets() const { return m_resolvedTargets; }
    const Permissions& permissions() const { return m_permissions; }
    void setPermissions(Permissions permissions);
    const std::optional<MappingRow>& deleting() const { return m_deleting; }
    const std::optional<WorkspaceCard>& removingApp() const { return m_removingApp; }
    bool isShowingApps() const { return m_showingApps; }

    // Derived values.
    // Every row of the document, in row order.
    const QList<MappingRow>& allRows() const { return m_rows; }
    // The rows of the open card, or every row in the flat layout.
    QList<MappingRow> rows() const;
    // The rows that match the search, in row order.
    QList<MappingRow> filtered() const;
    QString appName(const MappingScope& scope) const;
    QString appName(const MappingRow& row) const;
    // Why Duplicate cannot run for the row: its kind is at the document's limit. Nothing while it can.
    std::optional<QString> duplicateRefusal(const MappingRow& row) const;
    // The applications the page looks up: every row's target and every workspace application.
    QSet<QString> targetIDs() const;
    std::optional<MappingScope> selectedScope() const;
    // The row of the detail pane.
    std::optional<MappingRow> activeRow() const;
    QList<WorkspaceCard> cards() const;
    // "Disabled", "Approval required", "Application unavailable", a permission text, or "Enabled".
    QString rowStatus(const MappingRow& row) const;
    // The status of a row that is switched on and ready.
    static inline const QString enabledStatus = QStringLiteral("Enabled");
    static bool isWarningStatus(const QString& status);
    // The standard preset the open, installed application offers.
    std::optional<WorkspacePreset> currentPreset() const;
    MainArea mainArea() const;
    // The header's counts under an open card's title.
    QString scopeCountsLine() const;
    // The Sequences card's counts, over every saved sequence.
    QString sequencesCountsLine() const;
    QString searchPlaceholder() const;
    bool showsLayoutPicker() const;
    // The text over an empty list.
    QString emptyListText() const;
    // The applications the picker leaves out: those that already have a visible card.
    QSet<QString> pickerVisibleIDs() const;
    // The bundle identifier a new mapping starts with from the open card (none outside an application card).
    std::optional<QString> scopeBundleID() const;

    // Page actions.
    // Opens a card (none: back to the grid), clearing the selection, the search and the two lines.
    void open(const std::optional<MappingScope>& scope);
    // The layout picker: stores the flag, then open(none).
    void chooseLayout(bool grouped);
    void installPresets(const WorkspacePreset& preset);
    void showPresetResult(WorkspacePreset::Outcome outcome);
    static QString presetResultText(WorkspacePreset::Outcome outcome);
    // Looks every target up in the platform's workspace.
    void resolveTargets();
    // Opens the selected row's card (or leaves the card layout for a hidden application) and clears a search that
    // hides it.
    void revealSelection();
    // The picker's add: throws InvalidSettings when the save fails, and then nothing changes here.
    void addApp(const AutomationApp& app, const std::optional<WorkspacePreset>& preset);
    // The picker's "New General Mapping".
    void addGeneral();
    void showApps(bool showing);
    void deleteRow(const MappingRow& row);
    void duplicate(const MappingRow& row);
    void test(const MappingRow& row);
    void testSequence(const MappingRow& row, std::optional<qint32> slide);
    // Copies the row's address; the copy mark follows only when the clipboard took it.
    void copy(const MappingRow& row);
    void changeEnabled(bool enabled, const MappingRow& row);
    void edit(const MappingRow& row);
    void addSequence();
    // "Add Mapping" of a card or the open card's header.
    void addMapping(const std::optional<QString>& bundleID);
    // The composer saved the row with this id. Shown where it is, unless it belongs to another card than the one
    // open (a script or sequence started from an application's card): the card stays, and savedElsewhere() says
    // where the row went. Answers whether the row is shown.
    bool showSaved(const QUuid& id);
    // Where a row just saved went instead of the open card, and the card it is under; cleared by the next selection
    // or card.
    struct SavedElsewhere {
        QUuid id;
        QString text;
        QString showTitle;
    };
    const std::optional<SavedElsewhere>& savedElsewhere() const { return m_savedElsewhere; }
    // Opens the card of the row savedElsewhere() names, with the row selected.
    void showSavedElsewhere();
    void toggleFavorite(const WorkspaceCard& card);
    // The confirmations: ask sets what awaits confirming; confirm acts on it; dismiss forgets it.
    void askDelete(const MappingRow& row);
    void confirmDelete();
    void askRemoveApp(const WorkspaceCard& card);
    void confirmRemoveApp();
    void dismissConfirmation();

signals:
    // Any view state or the settings changed; the page refreshes once on the next turn.
    void changed();
    // The page changed the selection (the main window owns it).
    void selectedChanged(const std::optional<QUuid>& id);
    void deleteRequested();
    void removeAppRequested();
    void showingAppsChanged(bool showing);
    // The list should bring the selected row into view on the next turn.
    void scrollToSelectionRequested();

private:
    void setSelectedFromPage(const std::optional<QUuid>& id);
    void setError(const QString& error);
    void saveEdited(const std::function<void(VarnelSettings&)>& edit);
    void settingsDidChange();
    // Takes the document's rows again; an unchanged entry keeps its row's search form.
    void updateRows();
    QList<MappingRow> filter(const QList<MappingRow>& rows) const;

    VarnelModel& m_model;
    KeyValueStore& m_defaults;
    Callbacks m_callbacks;
    QList<MappingRow> m_rows;

    QString m_query;
    std::optional<QUuid> m_copied;
    std::optional<MappingScope> m_scope;
    bool m_showingApps = false;
    std::optional<WorkspaceCard> m_removingApp;
    QString m_presetFeedback;
    QHash<QString, QString> m_targets;     // bundle identifier -> location
    QHash<QString, QString> m_targetNames; // bundle identifier -> what the installation calls itself
    bool m_resolvedTargets = false;
    bool m_grouped = true;
    Permissions m_permissions;
    std::optional<MappingRow> m_deleting;
    QString m_error;
    std::optional<QUuid> m_selected;
    std::optional<SavedElsewhere> m_savedElsewhere;

    std::optional<MappingScope> m_lastSelectedScope;
    QSet<QString> m_lastTargetIDs;
    QTimer m_copyMark;
};
