#include "VarnelCore/SequenceMapping.hpp"

#include <QJsonArray>

#include <algorithm>

#include "VarnelCore/JsonForm.hpp"
#include "VarnelCore/Text.hpp"

using namespace Qt::StringLiterals;

namespace {
template <typename... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <typename... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

constexpr auto standardKey = "standard"_L1;
constexpr auto visualKey = "visual"_L1;
constexpr auto scriptKey = "script"_L1;
constexpr auto waitKey = "wait"_L1;
} // namespace

QUuid SequenceStep::id() const {
    return std::visit(Overloaded{
                          [](const LocalAction& script) { return script.id(); },
                          [](const auto& payload) { return payload.id; },
                      },
                      value);
}

QString SequenceStep::title() const {
    return std::visit(
        Overloaded{
            [](const Mapping& mapping) { return mapping.displayName.value_or(::displayTitle(mapping.action)); },
            [](const VisualAction& action) { return action.name; },
            [](const LocalAction& script) { return script.name(); },
            [](const Wait&) { return QStringLiteral("Wait"); },
        },
        value);
}

SequenceStep SequenceStep::duplicate(const QString& address) const {
    return std::visit(Overloaded{
                          [](const Mapping& mapping) -> SequenceStep {
                              Mapping copy = mapping;
                              copy.id = QUuid::createUuid();
                              return copy;
                          },
                          [](const VisualAction& action) -> SequenceStep {
                              VisualAction copy = action;
                              copy.id = QUuid::createUuid();
                              return copy;
                          },
                          [&address](const LocalAction& script) -> SequenceStep {
                              // A new id and address withdraw the approval; the copy starts switched off as well.
                              LocalAction copy = script;
                              copy.setId(QUuid::createUuid());
                              copy.setAddress(address);
                              copy.setEnabled(false);
                              return copy;
                          },
                          [](const Wait& wait) -> SequenceStep {
                              return Wait{QUuid::createUuid(), wait.tenths};
                          },
                      },
                      value);
}

QJsonObject SequenceStep::toJson() const {
    return std::visit(Overloaded{
                          [](const Mapping& mapping) { return JsonForm::caseObject(standardKey, mapping.toJson()); },
                          [](const VisualAction& action) { return JsonForm::caseObject(visualKey, action.toJson()); },
                          [](const LocalAction& script) { return JsonForm::caseObject(scriptKey, script.toJson()); },
                          [](const Wait& wait) {
                              return QJsonObject{{waitKey, QJsonObject{{"id"_L1, JsonForm::fromUuid(wait.id)},
                                                                       {"tenths"_L1, wait.tenths}}}};
                          },
                      },
                      value);
}

SequenceStep SequenceStep::fromJson(const QJsonValue& value) {
    const QJsonObject object = JsonForm::object(value, "steps"_L1);
    switch (JsonForm::caseIndex(object, {standardKey, visualKey, scriptKey, waitKey})) {
    case 0:
        return Mapping::fromJson(JsonForm::payload(object, standardKey));
    case 1:
        return VisualAction::fromJson(JsonForm::payload(object, visualKey));
    case 2:
        return LocalAction::fromJson(JsonForm::payload(object, scriptKey));
    default: {
        const QJsonObject wait = JsonForm::object(object.value(waitKey), waitKey);
        return Wait{JsonForm::requiredUuid(wait, "id"_L1), JsonForm::requiredInteger(wait, "tenths"_L1)};
    }
    }
}

void SequenceMapping::duplicateStep(const QUuid& stepID) {
    if (steps.isEmpty() || steps.size() >= actionLimit)
        return;
    const auto it = std::find_if(steps.cbegin(), steps.cend(), [&](const SequenceStep& s) { return s.id() == stepID; });
    if (it == steps.cend())
        return;
    const qsizetype index = it - steps.cbegin();
    steps.insert(index + 1, steps.at(index).duplicate(address));
}

bool SequenceMapping::moveStep(const QUuid& stepID, const QUuid& targetID) {
    if (stepID == targetID)
        return false;
    const auto indexOf = [this](const QUuid& id) -> qsizetype {
        for (qsizetype i = 0; i < steps.size(); ++i) {
            if (steps.at(i).id() == id)
                return i;
        }
        return -1;
    };
    const qsizetype source = indexOf(stepID);
    if (source < 0)
        return false;
    const qsizetype target = indexOf(targetID);
    if (target < 0)
        return false;
    steps.move(source, target);
    return true;
}

bool SequenceMapping::unapproved() const {
    return std::any_of(steps.cbegin(), steps.cend(), [](const SequenceStep& step) {
        const LocalAction* script = step.script();
        return script && !script->isApproved();
    });
}

bool SequenceMapping::hasDynamicSlide() const {
    return std::any_of(steps.cbegin(), steps.cend(), [](const SequenceStep& step) {
        const Mapping* mapping = step.standard();
        return mapping && mapping->action == Action::keynoteGoto && !mapping->fixedSlide;
    });
}

bool SequenceMapping::operator==(const SequenceMapping& other) const {
    return id == other.id && enabled == other.enabled && Text::canonicallyEqual(name, other.name) &&
           Text::canonicallyEqual(address, other.address) && steps == other.steps;
}

QJsonObject SequenceMapping::toJson() const {
    QJsonArray stepArray;
    for (const SequenceStep& step : steps)
        stepArray.append(step.toJson());
    return {{"id"_L1, JsonForm::fromUuid(id)},
            {"name"_L1, name},
            {"address"_L1, address},
            {"enabled"_L1, enabled},
            {"steps"_L1, stepArray}};
}

SequenceMapping SequenceMapping::fromJson(const QJsonValue& value) {
    const QJsonObject object = JsonForm::object(value, "savedSequences"_L1);
    SequenceMapping sequence;
    sequence.id = JsonForm::requiredUuid(object, "id"_L1);
    sequence.name = JsonForm::requiredString(object, "name"_L1);
    sequence.address = JsonForm::requiredString(object, "address"_L1);
    sequence.enabled = JsonForm::requiredBool(object, "enabled"_L1);
    const QJsonArray stepArray = JsonForm::array(JsonForm::required(object, "steps"_L1), "steps"_L1);
    sequence.steps.reserve(stepArray.size());
    for (const QJsonValue& step : stepArray)
        sequence.steps.append(SequenceStep::fromJson(step));
    return sequence;
}
