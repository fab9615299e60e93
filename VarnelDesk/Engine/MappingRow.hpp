#pragma once

#include "Platform/Permissions/ProductPermissions.hpp"

#include "VarnelCore/LocalAction.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/SequenceMapping.hpp"
#include "VarnelCore/VarnelSettings.hpp"
#include "VarnelCore/VisualAction.hpp"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <variant>

// The card of the Mappings page a row belongs to.
class MappingScope {
public:
    enum class Kind { application, general, scripts, sequences };

    static MappingScope application(QString bundleID) { return MappingScope(Kind::application, std::move(bundleID)); }
    static MappingScope general() { return MappingScope(Kind::general); }
    static MappingScope scripts() { return MappingScope(Kind::scripts); }
    static MappingScope sequences() { return MappingScope(Kind::sequences); }

    Kind kind() const { return m_kind; }
    // The application's bundle identifier; empty for the other kinds.
    const QString& bundleID() const { return m_bundleID; }

    bool operator==(const MappingScope&) const = default;

private:
    explicit MappingScope(Kind kind, QString bundleID = {}) : m_kind(kind), m_bundleID(std::move(bundleID)) {}
    Kind m_kind;
    QString m_bundleID;
};

inline size_t qHash(const MappingScope& scope, size_t seed = 0) {
    return qHashMulti(seed, static_cast<int>(scope.kind()), scope.bundleID());
}

// One stored entry that answers an OSC address, of any of the four kinds, as the pages list and edit it. A copy:
// changing the document does not change a row. Every member is pure; the search form is worked out once and kept.
class MappingRow {
public:
    using Payload = std::variant<Mapping, VisualAction, LocalAction, SequenceMapping>;

    MappingRow(Mapping mapping) : m_payload(std::move(mapping)) {}
    MappingRow(VisualAction action) : m_payload(std::move(action)) {}
    MappingRow(LocalAction script) : m_payload(std::move(script)) {}
    MappingRow(SequenceMapping sequence) : m_payload(std::move(sequence)) {}

    // Standard mappings, guided actions, scripts, then sequences, each in stored order.
    static QList<MappingRow> all(const VarnelSettings& settings);
    // The row of a step; none for a wait.
    static std::optional<MappingRow> fromStep(const SequenceStep& step);

    const Payload& payload() const { return m_payload; }
    // Each returns the payload when the row is of that kind, else nullptr.
    const Mapping* standard() const { return std::get_if<Mapping>(&m_payload); }
    const VisualAction* visual() const { return std::get_if<VisualAction>(&m_payload); }
    const LocalAction* local() const { return std::get_if<LocalAction>(&m_payload); }
    const SequenceMapping* sequence() const { return std::get_if<SequenceMapping>(&m_payload); }

    QUuid id() const;
    QString address() const;
    QString title() const;
    // The bundle identifier of the one application the row drives, if any.
    std::optional<QString> targetID() const;
    // What the user asked for; a script or sequence may still wait for approval.
    bool requestedEnabled() const;
    // Whether a cue at the address runs it now.
    bool active() const;
    bool awaitingApproval() const;
    MappingScope scope() const;
    QString actionTitle() const;
    // The summary of the row's parameters, shown under its title. A shortcut reads as the keyboard's layout prints
    // it now (ShortcutText::displayHere).
    std::optional<QString> parameters() const;
    // Whether parameters() shows a keyboard shortcut, whose text changes with the layout.
    bool showsShortcut() const;
    // True when every white-space separated token of the query occurs in the row's texts or the application name,
    // ignoring case and diacritics. An empty query matches every row.
    bool matches(const QString& query, const QString& appName) const;
    // The same for a query already split and folded (Text::searchForm of each of Text::searchTokens) and an
    // application name already folded: a list filters its rows without folding their texts again.
    bool matchesFolded(const QStringList& foldedTokens, const QString& foldedAppName) const;
    // The title, address, action caption and parameters as the search compares them (Text::searchForm). Folded on
    // first use and kept by the row's later copies: a script's whole source is folded once, not on every keystroke.
    const QString& searchForm() const;
    // Takes over the search form `previous` has folded when both hold the same entry, so a row the document keeps
    // unchanged through a save is not folded again. Canonically equal texts fold alike.
    void keepSearchForm(const MappingRow& previous);
    // "Automation approval required" or "Accessibility required" when the last known permissions stop the row.
    std::optional<QString> permissionIssue(const ProductPermissions& permissions) const;
    std::optional<QString> permissionIssue(bool accessibility, const ProductPermissions::Statuses& statuses) const;
    // A platform symbol name.
    QString icon() const;
    // The row as a sequence step; none for a sequence.
    std::optional<SequenceStep> step() const;
    // The row as the composer edits it: a sequence as it is, any other row as a one-step sequence with its identity.
    SequenceMapping sequenceDraft() const;

private:
    Payload m_payload;
    mutable std::shared_ptr<const QString> m_searchForm;
};

// The application an integration's built-in actions drive: Spotify, Keynote or Shortcuts.
QString integrationBundleID(Action action);
