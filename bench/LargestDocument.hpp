#pragma once

// The largest settings document the limits allow: 128 entries in each of the four lists, every sequence holding 16
// steps of all four kinds (383 KB of JSON). Every enabled script waits for approval after a launch, and on this
// platform every presentation, music and guided mapping lacks its application: the Overview lists most of them.
#include "VarnelCore/VarnelSettings.hpp"

inline VarnelSettings largestDocument() {
    const qsizetype limit = VarnelSettings::mappingLimit;
    VarnelSettings settings;
    settings.mappings.clear();
    const Action actions[] = {Action::keynoteNext, Action::keynoteGoto, Action::spotifyPlay, Action::shortcut};
    for (qsizetype i = 0; i < limit; ++i) {
        Mapping mapping(QStringLiteral("/mapping/%1").arg(i), actions[i % 4], QStringLiteral("Shortcut %1").arg(i));
        mapping.displayName = QStringLiteral("Mapping %1").arg(i);
        if (mapping.action == Action::spotifyPlay)
            mapping.fadeTenths = 20;
        settings.mappings.append(mapping);
    }
    const auto script = [](const QString& address, qsizetype i) {
        LocalAction action;
        action.setName(QStringLiteral("Script %1").arg(i));
        action.setAddress(address);
        action.setSource(QStringLiteral("tell application \"Finder\" to activate -- %1").arg(i));
        action.setEnabled(true);
        return action;
    };
    const auto guided = [](const QString& address, qsizetype i) {
        return VisualAction(QStringLiteral("Guided %1").arg(i), address, QStringLiteral("com.example.app"),
                            VisualAction::Menu{{QStringLiteral("File"), QStringLiteral("Export…")}});
    };
    QList<LocalAction> scripts;
    QList<VisualAction> guidedActions;
    QList<SequenceMapping> sequences;
    for (qsizetype i = 0; i < limit; ++i) {
        scripts.append(script(QStringLiteral("/script/%1").arg(i), i));
        guidedActions.append(guided(QStringLiteral("/guided/%1").arg(i), i));
        SequenceMapping sequence;
        sequence.name = QStringLiteral("Sequence %1").arg(i);
        sequence.address = QStringLiteral("/sequence/%1").arg(i);
        for (qsizetype s = 0; s < SequenceMapping::actionLimit; s += 4) {
            sequence.steps.append(Mapping(QStringLiteral("/step/%1").arg(s), Action::keynoteNext));
            sequence.steps.append(guided(QStringLiteral("/step/%1").arg(s + 1), s));
            sequence.steps.append(script(sequence.address, s));
            sequence.steps.append(SequenceStep::Wait{QUuid::createUuid(), 5});
        }
        sequences.append(sequence);
    }
    settings.setLocalActions(scripts);
    settings.setVisualActions(guidedActions);
    settings.setSequences(sequences);
    return settings;
}
