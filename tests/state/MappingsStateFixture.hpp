#pragma once

#include "engine/VarnelModelFixture.hpp"

#include "Engine/MappingRow.hpp"
#include "Pages/Mappings/State/MappingsPageState.hpp"

#include <memory>

// Entries the Mappings tests arrange in a document.
namespace MappingsFixture {

inline const QString keynoteID = QStringLiteral("libreoffice-impress");
inline const QString spotifyID = QStringLiteral("com.spotify.client");

inline Mapping standard(const QString& address, Action action, const QString& name = {}) {
    Mapping mapping(address, action);
    if (!name.isEmpty())
        mapping.displayName = name;
    return mapping;
}

inline LocalAction script(const QString& name, const QString& address, bool enabled = true) {
    LocalAction action;
    action.setName(name);
    action.setAddress(address);
    action.setSource(QStringLiteral("echo hi"));
    action.setLanguage(LocalAction::Language::shell);
    action.setEnabled(enabled);
    return action;
}

inline VisualAction keyboard(const QString& name, const QString& address, const QString& bundleID) {
    return VisualAction(name, address, bundleID, VisualAction::Keyboard{RecordedShortcut{124, 0, QStringLiteral("→")}});
}

inline SequenceMapping sequence(const QString& name, const QString& address, QList<SequenceStep> steps,
                                bool enabled = true) {
    SequenceMapping sequence;
    sequence.name = name;
    sequence.address = address;
    sequence.steps = std::move(steps);
    sequence.enabled = enabled;
    return sequence;
}

// An empty document: no mappings of any kind.
inline VarnelSettings emptySettings() {
    VarnelSettings settings;
    settings.mappings.clear();
    return settings;
}

} // namespace MappingsFixture

// A model over a document the test arranges, and the page's state over it; the composer requests are recorded.
class MappingsStateTest : public ModelTest {
protected:
    void start(const VarnelSettings& settings) {
        store(settings);
        makeModel();
        MappingsPageState::Callbacks callbacks;
        callbacks.editMapping = [this](const MappingRow& row) { edited.append(row.id()); };
        callbacks.addMapping = [this](const std::optional<QString>& bundleID) {
            added.append(bundleID.value_or(QStringLiteral("(none)")));
        };
        callbacks.addSequence = [this] { ++sequencesAdded; };
        state = std::make_unique<MappingsPageState>(*model, desktop.keyValueStore(), callbacks);
    }

    static QStringList titles(const QList<MappingRow>& rows) {
        QStringList titles;
        for (const auto& row : rows)
            titles.append(row.title());
        return titles;
    }
    QStringList cardTitles() const {
        QStringList titles;
        for (const auto& card : state->cards())
            titles.append(card.title);
        return titles;
    }
    MappingRow rowTitled(const QString& title) const {
        for (const auto& row : state->allRows()) {
            if (row.title() == title)
                return row;
        }
        throw std::runtime_error("no row titled " + title.toStdString());
    }

    std::unique_ptr<MappingsPageState> state;
    QList<QUuid> edited;
    QStringList added;
    int sequencesAdded = 0;
};
