#include "VarnelCore/Validation.hpp"

#include "VarnelCore/OSC.hpp"
#include "VarnelCore/VarnelSettings.hpp"

// The validators stop at the first rule that fails and report it in one sentence; callers show it unchanged.

namespace {
QSet<QString> canonicalSet(const QSet<QString>& addresses) {
    QSet<QString> result;
    result.reserve(addresses.size());
    for (const QString& address : addresses)
        result.insert(Text::canonical(address));
    return result;
}

bool isNameWithin128Bytes(const QString& name) {
    return !Text::trimmed(name).isEmpty() && Text::utf8Length(name) <= 128;
}

void validateMapping(const Mapping& mapping) {
    if (!OSC::isAddress(mapping.address))
        throw InvalidSettings(QStringLiteral("Enter a literal OSC address starting with / for every mapping."));
    if (mapping.displayName && !isNameWithin128Bytes(*mapping.displayName))
        throw InvalidSettings(QStringLiteral("Enter an action name of up to 128 bytes."));
    if (isSpotify(mapping.action) && mapping.fadeTenths && (*mapping.fadeTenths < 0 || *mapping.fadeTenths > 100))
        throw InvalidSettings(QStringLiteral("Choose a Spotify fade duration from 0 to 10 seconds."));
    // Go to Slide without a fixed slide takes its slide from each cue, so it has no command yet.
    if (!mapping.usesOSCSlide() && !mapping.request(std::nullopt, false)) {
        if (const auto problem = mapping.contentError())
            throw InvalidSettings(*problem);
        if (mapping.action == Action::keynoteGoto)
            throw InvalidSettings(QStringLiteral("Enter a fixed slide number from 1 to 2147483647."));
        throw InvalidSettings(QStringLiteral("Enter a valid shortcut name or identifier."));
    }
}
} // namespace

AddressTable<Mapping> VarnelSettings::validatedMappings() const {
    if (port < 1 || port > 65535)
        throw InvalidSettings(QStringLiteral("Enter a port from 1 to 65535."));
    if (mappings.size() > mappingLimit)
        throw InvalidSettings(QStringLiteral("Use at most 128 mappings."));
    AddressTable<Mapping> table;
    table.reserve(mappings.size());
    QSet<QUuid> ids;
    for (const Mapping& mapping : mappings) {
        validateMapping(mapping);
        if (table.contains(mapping.address) || ids.contains(mapping.id))
            throw InvalidSettings(QStringLiteral("Each OSC address must be unique."));
        ids.insert(mapping.id);
        table.insert(mapping.address, mapping);
    }
    return table;
}

AddressTable<LocalAction> VarnelSettings::validatedLocalActions(const QSet<QString>& reserving) const {
    const QList<LocalAction> actions = localActions();
    if (actions.size() > mappingLimit)
        throw InvalidSettings(QStringLiteral("Use at most 128 local actions."));
    const QSet<QString> reserved = canonicalSet(reserving);
    AddressTable<LocalAction> table;
    table.reserve(actions.size());
    QSet<QUuid> ids;
    for (const LocalAction& action : actions) {
        action.validate();
        if (reserved.contains(Text::canonical(action.address())) || table.contains(action.address()) ||
            ids.contains(action.id()))
            throw InvalidSettings(QStringLiteral("Each OSC address must be unique across mappings and local actions."));
        ids.insert(action.id());
        table.insert(action.address(), action);
    }
    return table;
}

AddressTable<VisualAction> VarnelSettings::validatedVisualActions(const QSet<QString>& reserving) const {
    const QList<VisualAction> actions = visualActions();
    if (actions.size() > mappingLimit)
        throw InvalidSettings(QStringLiteral("Use at most 128 guided actions."));
    const QSet<QString> reserved = canonicalSet(reserving);
    AddressTable<VisualAction> table;
    table.reserve(actions.size());
    QSet<QUuid> ids;
    for (const VisualAction& action : actions) {
        action.validate();
        if (reserved.contains(Text::canonical(action.address)) || table.contains(action.address) ||
            ids.contains(action.id))
            throw InvalidSettings(QStringLiteral("That OSC address is already in use."));
        ids.insert(action.id);
        table.insert(action.address, action);
    }
    return table;
}

AddressTable<SequenceMapping> VarnelSettings::validatedSequences(const QSet<QString>& reserving) const {
    const QList<SequenceMapping> list = sequences();
    if (list.size() > mappingLimit)
        throw InvalidSettings(QStringLiteral("Use at most 128 sequence mappings."));
    const QSet<QString> reserved = canonicalSet(reserving);
    AddressTable<SequenceMapping> table;
    table.reserve(list.size());
    QSet<QUuid> ids;
    QSet<QUuid> earlierStepIDs;
    for (const SequenceMapping& sequence : list) {
        sequence.validate();
        bool clash = reserved.contains(Text::canonical(sequence.address)) || table.contains(sequence.address) ||
                     ids.contains(sequence.id);
        for (qsizetype i = 0; !clash && i < sequence.steps.size(); ++i)
            clash = earlierStepIDs.contains(sequence.steps.at(i).id());
        if (clash)
            throw InvalidSettings(QStringLiteral("Each mapping needs a unique OSC address and unique actions."));
        ids.insert(sequence.id);
        for (const SequenceStep& step : sequence.steps)
            earlierStepIDs.insert(step.id());
        table.insert(sequence.address, sequence);
    }
    return table;
}

void SequenceMapping::validate() const {
    if (!OSC::isAddress(address) || !isNameWithin128Bytes(name))
        throw InvalidSettings(QStringLiteral("Enter a mapping name and a literal OSC address."));
    if (steps.isEmpty() || steps.size() > actionLimit)
        throw InvalidSettings(QStringLiteral("A mapping needs between 1 and 16 distinct actions."));
    QSet<QUuid> stepIDs;
    stepIDs.reserve(steps.size());
    for (const SequenceStep& step : steps)
        stepIDs.insert(step.id());
    if (stepIDs.size() != steps.size())
        throw InvalidSettings(QStringLiteral("A mapping needs between 1 and 16 distinct actions."));
    for (const SequenceStep& step : steps) {
        if (const Mapping* mapping = step.standard()) {
            // Checked as the only mapping of a default document, whose port is always valid.
            validateMapping(*mapping);
        } else if (const VisualAction* action = step.visual()) {
            action->validate();
        } else if (const LocalAction* script = step.script()) {
            script->validate();
            if (!Text::canonicallyEqual(script->address(), address))
                throw InvalidSettings(QStringLiteral("Review the script at this OSC address."));
        } else if (const SequenceStep::Wait* wait = step.wait()) {
            if (wait->tenths < 1 || wait->tenths > 600)
                throw InvalidSettings(QStringLiteral("Wait must be from 0.1 to 60 seconds."));
        }
    }
}
