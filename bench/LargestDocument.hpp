#pragma once

#include "VarnelCore/VarnelSettings.hpp"

#include <QByteArray>

// The largest settings document the limits allow: 128 entries in each of the four lists, every sequence holding 16
// steps of all four kinds (383 KB of JSON). Every enabled script waits for approval after a launch, and on this
// platform every presentation, music and guided mapping lacks its application: the Overview lists most of them.
// `scriptBytes` (up to the 16 KB limit) pads every saved script's source to that many bytes of a realistic shell
// script with a few accented words; `applications` spreads the guided actions over that many applications, each in
// the workspace (one: all on "com.example.app", no workspace).
inline VarnelSettings largestDocument(qsizetype scriptBytes = 0, int applications = 1) {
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
    const auto source = [scriptBytes](qsizetype i) {
        QString text = QStringLiteral("tell application \"Finder\" to activate -- %1").arg(i);
        if (scriptBytes <= 0)
            return text;
        text = QStringLiteral("#!/bin/sh\n# Caf\u00E9 lights, cue %1\n").arg(i);
        for (int line = 0; text.toUtf8().size() < scriptBytes; ++line)
            text += QStringLiteral("printf 'house %1 at %2 %%\\n' | nc -q1 lights.local 7000\n").arg(i).arg(line);
        while (text.toUtf8().size() > scriptBytes)
            text.chop(1);
        return text;
    };
    const auto script = [&source](const QString& address, qsizetype i, bool padded) {
        LocalAction action;
        action.setName(QStringLiteral("Script %1").arg(i));
        action.setAddress(address);
        action.setSource(padded ? source(i) : QStringLiteral("tell application \"Finder\" to activate -- %1").arg(i));
        action.setEnabled(true);
        return action;
    };
    const auto bundleID = [applications](qsizetype i) {
        return applications <= 1 ? QStringLiteral("com.example.app")
                                 : QStringLiteral("org.example.App%1").arg(i % applications);
    };
    const auto guided = [&bundleID](const QString& address, qsizetype i) {
        return VisualAction(QStringLiteral("Guided %1").arg(i), address, bundleID(i),
                            VisualAction::Menu{{QStringLiteral("File"), QStringLiteral("Export…")}});
    };
    QList<LocalAction> scripts;
    QList<VisualAction> guidedActions;
    QList<SequenceMapping> sequences;
    for (qsizetype i = 0; i < limit; ++i) {
        scripts.append(script(QStringLiteral("/script/%1").arg(i), i, true));
        guidedActions.append(guided(QStringLiteral("/guided/%1").arg(i), i));
        SequenceMapping sequence;
        sequence.name = QStringLiteral("Sequence %1").arg(i);
        sequence.address = QStringLiteral("/sequence/%1").arg(i);
        for (qsizetype s = 0; s < SequenceMapping::actionLimit; s += 4) {
            sequence.steps.append(Mapping(QStringLiteral("/step/%1").arg(s), Action::keynoteNext));
            sequence.steps.append(guided(QStringLiteral("/step/%1").arg(s + 1), s));
            sequence.steps.append(script(sequence.address, s, false));
            sequence.steps.append(SequenceStep::Wait{QUuid::createUuid(), 5});
        }
        sequences.append(sequence);
    }
    settings.setLocalActions(scripts);
    settings.setVisualActions(guidedActions);
    settings.setSequences(sequences);
    if (applications > 1) {
        ApplicationWorkspace workspace;
        for (int app = 0; app < applications; ++app)
            workspace.include(QStringLiteral("org.example.App%1").arg(app), QStringLiteral("Application %1").arg(app));
        settings.setWorkspace(workspace);
    }
    return settings;
}
