#pragma once

#include "VarnelCore/VarnelSettings.hpp"

#include <QString>

// Texts with nowhere to break a line, as long as a document may hold them: a layout that wraps only between words
// would widen its pane to show them.

// `bytes` ASCII letters and digits, starting with `first`.
inline QString unbrokenText(qsizetype bytes, QChar first = QLatin1Char('N')) {
    QString text(first);
    for (qsizetype i = 1; i < bytes; ++i)
        text += QLatin1Char("Name0123456789"[i % 14]);
    return text;
}

// A valid address of `bytes` bytes: letters and digits after the slash, the first of them `first`.
inline QString unbrokenAddress(qsizetype bytes, QChar first = QLatin1Char('u')) {
    QString address = QStringLiteral("/") + first;
    for (qsizetype i = 2; i < bytes; ++i)
        address += QLatin1Char("cue0123456789"[i % 13]);
    return address;
}

inline constexpr qsizetype longestNameBytes = 128;    // a title's or an application name's limit
inline constexpr qsizetype longestAddressBytes = 251; // near the 256-byte limit of an address

// `settings` with the first entry of each list, and the first workspace application, named and addressed at those
// lengths without a break.
inline VarnelSettings withUnbrokenNames(VarnelSettings settings) {
    if (!settings.mappings.isEmpty()) {
        settings.mappings[0].displayName = unbrokenText(longestNameBytes, QLatin1Char('M'));
        settings.mappings[0].address = unbrokenAddress(longestAddressBytes, QLatin1Char('m'));
    }
    auto scripts = settings.localActions();
    if (!scripts.isEmpty()) {
        scripts[0].setName(unbrokenText(longestNameBytes, QLatin1Char('S')));
        scripts[0].setAddress(unbrokenAddress(longestAddressBytes, QLatin1Char('s')));
        settings.setLocalActions(scripts);
    }
    auto guided = settings.visualActions();
    if (!guided.isEmpty()) {
        guided[0].name = unbrokenText(longestNameBytes, QLatin1Char('G'));
        guided[0].address = unbrokenAddress(longestAddressBytes, QLatin1Char('g'));
        settings.setVisualActions(guided);
    }
    auto sequences = settings.sequences();
    if (!sequences.isEmpty()) {
        sequences[0].name = unbrokenText(longestNameBytes, QLatin1Char('Q'));
        sequences[0].address = unbrokenAddress(longestAddressBytes, QLatin1Char('q'));
        for (auto& step : sequences[0].steps) {
            if (auto* script = step.script())
                script->setAddress(sequences[0].address); // a sequence's scripts answer to its address
        }
        settings.setSequences(sequences);
    }
    auto workspace = settings.workspace();
    if (!workspace.applications.isEmpty()) {
        workspace.applications.first().name = unbrokenText(longestNameBytes, QLatin1Char('A'));
        settings.setWorkspace(workspace);
    }
    return settings;
}
