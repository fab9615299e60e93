#include "Engine/MappingRow.hpp"
#include "Engine/VarnelModel.hpp"

#include "VarnelCore/Text.hpp"

#include <QSet>

#include <algorithm>

// Mapping edits from the pages. Each takes the current document, changes a copy and saves the copy whole, so the
// validators and the address tables always see one consistent document; a refused edit writes nothing.

namespace {

const QString addressInUse = QStringLiteral("That OSC address is already in use.");
const QString mappingGone = QStringLiteral("This mapping no longer exists.");

constexpr qsizetype scriptLimit = 128;
constexpr qsizetype copyAddressBytes = 225;
constexpr qsizetype copyNameBytes = 121;

QUuid idOf(const LocalAction& script) {
    return script.id();
}
template <class Entry> QUuid idOf(const Entry& entry) {
    return entry.id;
}

// Replaces the first entry with the same id in place and answers true; a list without it stays as it is. A stale
// row's payload must never come back beside the entry its id now names in another list.
template <class Entry> bool replaceWhereFound(QList<Entry>& list, const Entry& entry) {
    const auto id = idOf(entry);
    const auto found = std::find_if(list.begin(), list.end(), [&id](const Entry& e) { return idOf(e) == id; });
    if (found == list.end())
        return false;
    *found = entry;
    return true;
}

// Replaces the first entry with the same id in place, or appends.
template <class Entry> void upsert(QList<Entry>& list, const Entry& entry) {
    if (!replaceWhereFound(list, entry))
        list.append(entry);
}

template <class Entry> void removeAll(QList<Entry>& list, const QUuid& id) {
    list.removeIf([&id](const Entry& e) { return idOf(e) == id; });
}

// Each kind's list in the document, read and written through one pair of accessors, so every kind is saved and
// deleted by one path.
template <class Entry> struct Entries;
template <> struct Entries<Mapping> {
    static QList<Mapping> of(const VarnelSettings& settings) { return settings.mappings; }
    static void set(VarnelSettings& settings, QList<Mapping> list) { settings.mappings = std::move(list); }
};
template <> struct Entries<VisualAction> {
    static QList<VisualAction> of(const VarnelSettings& settings) { return settings.visualActions(); }
    static void set(VarnelSettings& settings, QList<VisualAction> list) { settings.setVisualActions(std::move(list)); }
};
template <> struct Entries<LocalAction> {
    static QList<LocalAction> of(const VarnelSettings& settings) { return settings.localActions(); }
    static void set(VarnelSettings& settings, QList<LocalAction> list) { settings.setLocalActions(std::move(list)); }
};
template <> struct Entries<SequenceMapping> {
    static QList<SequenceMapping> of(const VarnelSettings& settings) { return settings.sequences(); }
    static void set(VarnelSettings& settings, QList<SequenceMapping> list) { settings.setSequences(std::move(list)); }
};

// The document with `entry` in place of the one with its id, or added.
template <class Entry> VarnelSettings withEntry(VarnelSettings settings, const Entry& entry) {
    auto list = Entries<Entry>::of(settings);
    upsert(list, entry);
    Entries<Entry>::set(settings, std::move(list));
    return settings;
}

// The document without the entry of this kind with `id`.
template <class Entry> VarnelSettings withoutEntry(VarnelSettings settings, const QUuid& id) {
    auto list = Entries<Entry>::of(settings);
    removeAll(list, id);
    Entries<Entry>::set(settings, std::move(list));
    return settings;
}

template <class Entry> bool usesAddress(const QList<Entry>& list, const QString& address) {
    return std::any_of(list.cbegin(), list.cend(),
                       [&address](const Entry& e) { return Text::canonicallyEqual(MappingRow(e).address(), address); });
}

// The longest prefix of whole characters within `byteLimit` UTF-8 bytes: a copy's name or address never ends in a
// broken character (a base letter without its accent, half a flag).
QString copyPrefix(const QString& text, qsizetype byteLimit) {
    return Text::prefixUtf8Bytes(text, byteLimit);
}

} // namespace

void VarnelModel::saveStandardMapping(const Mapping& mapping) {
    save(withEntry(settings(), mapping));
}

void VarnelModel::deleteStandardMapping(const QUuid& id) {
    save(withoutEntry<Mapping>(settings(), id));
}

void VarnelModel::saveVisualAction(const VisualAction& action) {
    save(withEntry(settings(), action));
}

void VarnelModel::deleteVisualAction(const QUuid& id) {
    save(withoutEntry<VisualAction>(settings(), id));
}

void VarnelModel::checkLocalDraft(const LocalAction& action, bool saving) const {
    action.validate();
    if (!saving)
        return;
    const auto& address = action.address();
    const auto scripts = settings().localActions();
    const bool otherScript = std::any_of(scripts.cbegin(), scripts.cend(), [&action](const LocalAction& s) {
        return s.id() != action.id() && Text::canonicallyEqual(s.address(), action.address());
    });
    if (usesAddress(settings().mappings, address) || otherScript || usesAddress(settings().visualActions(), address) ||
        usesAddress(settings().sequences(), address))
        throw InvalidSettings(addressInUse);
    const bool update = std::any_of(scripts.cbegin(), scripts.cend(),
                                    [&action](const LocalAction& s) { return s.id() == action.id(); });
    if (!update && scripts.size() >= scriptLimit)
        throw InvalidSettings(QStringLiteral("Use at most 128 local actions."));
}

void VarnelModel::saveLocalAction(const LocalAction& action) {
    checkLocalDraft(action, true);
    if (action.enabled() && !action.isApproved())
        throw InvalidSettings(QStringLiteral("Approve this script revision before enabling it."));
    save(withEntry(settings(), action));
}

void VarnelModel::deleteLocalAction(const QUuid& id) {
    save(withoutEntry<LocalAction>(settings(), id));
}

void VarnelModel::approveSavedRevision(const LocalAction& reviewed) {
    const auto scripts = settings().localActions();
    const auto found = std::find_if(scripts.cbegin(), scripts.cend(),
                                    [&reviewed](const LocalAction& s) { return s.id() == reviewed.id(); });
    if (found == scripts.cend() || !(*found == reviewed))
        throw InvalidSettings(QStringLiteral("This script changed. Close the review and open it again."));
    LocalAction approved = *found;
    approved.approve();
    saveLocalAction(approved);
}

void VarnelModel::setMappingEnabled(bool enabled, const QUuid& id) {
    const auto rows = MappingRow::all(settings());
    const auto found =
        std::find_if(rows.cbegin(), rows.cend(), [&id](const MappingRow& row) { return row.id() == id; });
    if (found == rows.cend())
        throw InvalidSettings(mappingGone);
    if (auto* m = found->standard()) {
        Mapping changed = *m;
        changed.setEnabled(enabled);
        saveStandardMapping(changed);
    } else if (auto* v = found->visual()) {
        VisualAction changed = *v;
        changed.enabled = enabled;
        saveVisualAction(changed);
    } else if (auto* l = found->local()) {
        LocalAction changed = *l;
        changed.setEnabled(enabled);
        saveLocalAction(changed);
    } else {
        SequenceMapping changed = *found->sequence();
        changed.enabled = enabled;
        saveSequence(changed);
    }
}

void VarnelModel::saveSequence(const SequenceMapping& draft) {
    if (draft.enabled && draft.unapproved())
        throw InvalidSettings(QStringLiteral("Review each script before enabling this mapping."));

    // An entry that changes kind leaves its old list.
    auto copy = withoutEntry<LocalAction>(
        withoutEntry<VisualAction>(withoutEntry<Mapping>(settings(), draft.id), draft.id), draft.id);

    // A single step is stored as a plain entry under the draft's identity.
    bool plain = false;
    if (draft.steps.size() == 1) {
        const auto& step = draft.steps.front();
        if (const auto* m = step.standard()) {
            Mapping entry = *m;
            entry.id = draft.id;
            entry.displayName = draft.name;
            entry.address = draft.address;
            entry.setEnabled(draft.enabled);
            copy = withEntry(std::move(copy), entry);
            plain = true;
        } else if (const auto* v = step.visual()) {
            VisualAction entry = *v;
            entry.id = draft.id;
            entry.name = draft.name;
            entry.address = draft.address;
            entry.enabled = draft.enabled;
            copy = withEntry(std::move(copy), entry);
            plain = true;
        } else if (const auto* l = step.script(); l && l->id() == draft.id) {
            LocalAction entry = *l;
            entry.setName(draft.name);
            entry.setEnabled(draft.enabled);
            copy = withEntry(std::move(copy), entry);
            plain = true;
        }
    }
    save(plain ? withoutEntry<SequenceMapping>(std::move(copy), draft.id) : withEntry(std::move(copy), draft));
}

QUuid VarnelModel::duplicateMapping(const MappingRow& row) {
    const auto rows = MappingRow::all(settings());
    const auto id = row.id();
    if (std::none_of(rows.cbegin(), rows.cend(), [&id](const MappingRow& r) { return r.id() == id; }))
        throw InvalidSettings(mappingGone);

    const QString address = suggestedAddress(copyPrefix(row.address(), copyAddressBytes) + QStringLiteral("-copy"));
    const QString name = copyPrefix(row.title(), copyNameBytes) + QStringLiteral(" (Copy)");
    auto copy = settings();
    const QUuid newID = QUuid::createUuid();

    if (const auto* l = row.local()) {
        checkLocalDraft(*l, true);
        const auto scripts = settings().localActions();
        if (!scripts.contains(*l))
            throw InvalidSettings(
                QStringLiteral("Save your script edits and approve any changed enabled script before duplicating."));
        LocalAction duplicate = l->duplicate(address);
        duplicate.setName(name);
        saveLocalAction(duplicate);
        return duplicate.id();
    }

    if (const auto* m = row.standard()) {
        replaceWhereFound(copy.mappings, *m);
        Mapping duplicate = *m;
        duplicate.id = newID;
        duplicate.address = address;
        duplicate.displayName = name;
        copy.mappings.append(duplicate);
    } else if (const auto* v = row.visual()) {
        auto visual = copy.visualActions();
        replaceWhereFound(visual, *v);
        VisualAction duplicate = *v;
        duplicate.id = newID;
        duplicate.address = address;
        duplicate.name = name;
        duplicate.enabled = false;
        visual.append(duplicate);
        copy.setVisualActions(std::move(visual));
    } else {
        const auto& s = *row.sequence();
        SequenceMapping duplicate = s;
        duplicate.id = newID;
        duplicate.name = name;
        duplicate.address = address;
        duplicate.enabled = false;
        for (auto& step : duplicate.steps)
            step = step.duplicate(address);
        auto sequences = copy.sequences();
        sequences.append(duplicate);
        copy.setSequences(std::move(sequences));
    }
    save(copy, false);
    return newID;
}

QString VarnelModel::suggestedAddress(const QString& base) const {
    QSet<QString> used;
    for (const auto& row : MappingRow::all(settings()))
        used.insert(Text::canonical(row.address()));
    if (!used.contains(Text::canonical(base)))
        return base;
    for (qint64 counter = 2;; ++counter) {
        const QString candidate = base + QStringLiteral("-%1").arg(counter);
        if (!used.contains(Text::canonical(candidate)))
            return candidate;
    }
}
