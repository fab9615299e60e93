#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <variant>

#include "VarnelCore/LocalAction.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/VisualAction.hpp"

// One step of a sequence: a built-in action, a guided action, a user script or a wait.
struct SequenceStep {
    struct Wait {
        QUuid id = QUuid::createUuid();
        qint64 tenths = 0; // tenths of a second

        bool operator==(const Wait&) const = default;
    };

    std::variant<Mapping, VisualAction, LocalAction, Wait> value;

    SequenceStep(Mapping mapping) : value(std::move(mapping)) {}
    SequenceStep(VisualAction action) : value(std::move(action)) {}
    SequenceStep(LocalAction script) : value(std::move(script)) {}
    SequenceStep(Wait wait) : value(std::move(wait)) {}

    // Each returns the payload when the step is of that kind, else nullptr.
    const Mapping* standard() const { return std::get_if<Mapping>(&value); }
    const VisualAction* visual() const { return std::get_if<VisualAction>(&value); }
    const LocalAction* script() const { return std::get_if<LocalAction>(&value); }
    const Wait* wait() const { return std::get_if<Wait>(&value); }
    Mapping* standard() { return std::get_if<Mapping>(&value); }
    VisualAction* visual() { return std::get_if<VisualAction>(&value); }
    LocalAction* script() { return std::get_if<LocalAction>(&value); }
    Wait* wait() { return std::get_if<Wait>(&value); }

    // The payload's id, or the wait's own.
    QUuid id() const;
    // The caption in lists, logs and step results.
    QString title() const;
    // A copy with a fresh identity; a script copy moves to `address`, disabled and unapproved.
    SequenceStep duplicate(const QString& address) const;

    bool operator==(const SequenceStep&) const = default;

    QJsonObject toJson() const;
    // Throws DecodingError; exactly one case key must be present.
    static SequenceStep fromJson(const QJsonValue& value);
};

// A named list of steps that one OSC address starts.
struct SequenceMapping {
    static constexpr qsizetype actionLimit = 16;

    QUuid id = QUuid::createUuid();
    QString name;
    QString address = QStringLiteral("/show/sequence");
    bool enabled = true;
    QList<SequenceStep> steps;

    // Inserts a copy of the step right after it; does nothing when the list is empty or full or the id is unknown.
    void duplicateStep(const QUuid& stepID);
    // Moves the step into the target's former place; false (and no change) when refused.
    bool moveStep(const QUuid& stepID, const QUuid& targetID);

    // True when some script step is not approved for this run.
    bool unapproved() const;
    // True when some Go to Slide step takes its slide from the cue.
    bool hasDynamicSlide() const;

    // Throws InvalidSettings with the sentence of the first rule that fails.
    void validate() const;

    bool operator==(const SequenceMapping& other) const;

    QJsonObject toJson() const;
    // Throws DecodingError when a key is missing, of the wrong type, or a step does not read.
    static SequenceMapping fromJson(const QJsonValue& value);
};
