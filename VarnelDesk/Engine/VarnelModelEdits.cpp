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
    auto copy = m_settings;
    upsert(copy.mappings, mapping);
    save(copy, false);
}

void VarnelModel::deleteStandardMapping(const QUuid& id) {
    auto copy = m_settings;
    removeAll(copy.mappings, id);
    save(copy, false);
}

void VarnelModel::saveVisualAction(const VisualAction& action) {
    auto copy = m_settings;
    auto actions = copy.visualActions();
    upsert(actions, action);
    copy.setVisualActions(std::move(actions));
    save(copy, false);
}

void VarnelModel::deleteVisualAction(const QUuid& id) {
    auto copy = m_settings;
    auto actions = copy.visualActions();
    removeAll(actions, id);
    copy.setVisualActions(std::move(actions));
    save(copy, false);
}

void VarnelModel::checkLocalDraft(const LocalAction& action, bool saving) const {
    action.validate();
    if (!saving)
        return;
    const auto& address = action.address();
    const auto scripts = m_settings.localActions();
    const bool otherScript = std::any_of(scripts.cbegin(), scripts.cend(), [&action](const LocalAction& s) {
        return s.id() != action.id() && Text::canonicallyEqual(s.address(), action.address());
    });
    if (usesAddress(m_settings.mappings, address) || otherScript || usesAddress(m_settings.visualActions(), address) ||
        usesAddress(m_settings.sequences(), address))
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
    auto copy = m_settings;
    auto scripts = copy.localActions();
    upsert(scripts, action);
    copy.setLocalActions(std::move(scripts));
    save(copy, false);
}

void VarnelModel::deleteLocalAction(const QUuid& id) {
    auto copy = m_settings;
    auto scripts = copy.localActions();
    removeAll(scripts, id);
    copy.setLocalActions(std::move(scripts));
    save(copy, false);
}

void VarnelModel::approveSavedRevision(const LocalAction& reviewed) {
    const auto scripts = m_settings.localActions();
    const auto found = std::find_if(scripts.cbegin(), scripts.cend(),
                                    [&reviewed](const LocalAction& s) { return s.id() == reviewed.id(); });
    if (found == scripts.cend() || !(*found == reviewed))
        throw InvalidSettings(QStringLiteral("This script changed. Close the review and open it again."));
    LocalAction approved = *found;
    approved.approve();
    saveLocalAction(approved);
}

void VarnelModel::setMappingEnabled(bool enabled, const QUuid& id) {
    const auto rows = MappingRow::all(m_settings);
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

    auto copy = m_settings;
    auto visual = copy.visualActions();
    auto scripts = copy.localActions();
    auto sequences = copy.sequences();
    // An entry that changes kind leaves its old list.
    removeAll(copy.mappings, draft.id);
    removeAll(visual, draft.id);
    removeAll(scripts, draft.id);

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
            copy.mappings.append(entry);
            plain = true;
        } else if (const auto* v = step.visual()) {
            VisualAction entry = *v;
            entry.id = draft.id;
            entry.name = draft.name;
            entry.address = draft.address;
            entry.enabled = draft.enabled;
            visual.append(entry);
            plain = true;
        } else if (const auto* l = step.script(); l && l->id() == draft.id) {
            LocalAction entry = *l;
            entry.setName(draft.name);
            entry.setEnabled(draft.enabled);
            scripts.append(entry);
            plain = true;
        }
    }
    if (plain)
        removeAll(sequences, draft.id);
    else
        upsert(sequences, draft);

    copy.setVisualActions(std::move(visual));
    copy.setLocalActions(std::move(scripts));
    copy.setSequences(std::move(sequences));
    save(copy, false);
}

QUuid VarnelModel::duplicateMapping(const MappingRow& row) {
    const auto rows = MappingRow::all(m_settings);
    const auto id = row.id();
    if (std::none_of(rows.cbegin(), rows.cend(), [&id](const MappingRow& r) { return r.id() == id; }))
        throw InvalidSettings(mappingGone);

    const QString address = suggestedAddress(copyPrefix(row.address(), copyAddressBytes) + QStringLiteral("-copy"));
    const QString name = copyPrefix(row.title(), copyNameBytes) + QStringLiteral(" (Copy)");
    auto copy = m_settings;
    const QUuid newID = QUuid::createUuid();

    if (const auto* l = row.local()) {
        checkLocalDraft(*l, true);
        const auto scripts = m_settings.localActions();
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
    for (const auto& row : MappingRow::all(m_settings))
        used.insert(Text::canonical(row.address()));
    if (!used.contains(Text::canonical(base)))
        return base;
    for (qint64 counter = 2;; ++counter) {
        const QString candidate = base + QStringLiteral("-%1").arg(counter);
        if (!used.contains(Text::canonical(candidate)))
            return candidate;
    }
}
