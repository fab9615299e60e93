#include "VarnelCore/JsonForm.hpp"
#include "VarnelCore/SequenceMapping.hpp"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
SequenceStep::Wait waitOf(qint64 tenths) {
    return SequenceStep::Wait{QUuid::createUuid(), tenths};
}

LocalAction scriptAt(const QString& address, bool approved, bool enabled = true) {
    LocalAction script;
    script.setName(QStringLiteral("Lights"));
    script.setAddress(address);
    script.setSource(QStringLiteral("echo on"));
    script.setLanguage(LocalAction::Language::shell);
    script.setEnabled(enabled);
    if (approved)
        script.approve();
    return script;
}

VisualAction guided() {
    return VisualAction(QStringLiteral("Save"), QStringLiteral("/app/save"), QStringLiteral("com.example.app"),
                        VisualAction::Keyboard{RecordedShortcut{1, 0x100000, QStringLiteral("⌘S")}});
}

SequenceMapping sequenceOf(QList<SequenceStep> steps) {
    SequenceMapping sequence;
    sequence.name = QStringLiteral("Show");
    sequence.steps = std::move(steps);
    return sequence;
}

QList<QUuid> idsOf(const SequenceMapping& sequence) {
    QList<QUuid> ids;
    for (const SequenceStep& step : sequence.steps)
        ids.append(step.id());
    return ids;
}

QJsonValue parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}
} // namespace

TEST(SequenceMapping, StartsWithTheDefaults) {
    const SequenceMapping a, b;
    EXPECT_FALSE(a.id.isNull());
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.name, QString());
    EXPECT_EQ(a.address, QStringLiteral("/show/sequence"));
    EXPECT_TRUE(a.enabled);
    EXPECT_TRUE(a.steps.isEmpty());
    EXPECT_EQ(SequenceMapping::actionLimit, 16);
}

TEST(SequenceStep, IdsAndTitlesFollowThePayload) {
    Mapping named(QStringLiteral("/n"), Action::keynoteNext);
    named.displayName = QString();
    const Mapping plain(QStringLiteral("/p"), Action::keynotePrevious);
    const LocalAction script = scriptAt(QStringLiteral("/s"), false);
    const VisualAction action = guided();
    const SequenceStep::Wait wait = waitOf(5);

    EXPECT_EQ(SequenceStep(named).title(), QString()) << "an empty display name is still the title";
    EXPECT_EQ(SequenceStep(plain).title(), QStringLiteral("Impress Previous"));
    EXPECT_EQ(SequenceStep(action).title(), QStringLiteral("Save"));
    EXPECT_EQ(SequenceStep(script).title(), QStringLiteral("Lights"));
    EXPECT_EQ(SequenceStep(wait).title(), QStringLiteral("Wait"));

    EXPECT_EQ(SequenceStep(plain).id(), plain.id);
    EXPECT_EQ(SequenceStep(action).id(), action.id);
    EXPECT_EQ(SequenceStep(script).id(), script.id());
    EXPECT_EQ(SequenceStep(wait).id(), wait.id);
}

TEST(SequenceMapping, DuplicateStepStopsAtSixteen) {
    QList<SequenceStep> steps;
    for (int i = 0; i < 15; ++i)
        steps.append(waitOf(i + 1));
    SequenceMapping sequence = sequenceOf(steps);
    const QUuid first = sequence.steps.first().id();
    sequence.duplicateStep(first);
    ASSERT_EQ(sequence.steps.size(), 16);
    EXPECT_NE(sequence.steps[1].id(), first);
    EXPECT_EQ(sequence.steps[1].wait()->tenths, 1);
    EXPECT_EQ(sequence.steps[2].wait()->tenths, 2);

    const SequenceMapping full = sequence;
    sequence.duplicateStep(first);
    EXPECT_EQ(sequence, full);
    sequence.steps.removeLast();
    const SequenceMapping before = sequence;
    sequence.duplicateStep(QUuid::createUuid());
    EXPECT_EQ(sequence, before) << "unknown step";
    SequenceMapping empty;
    empty.duplicateStep(first);
    EXPECT_TRUE(empty.steps.isEmpty());
}

TEST(SequenceMapping, DuplicatedGuidedAndStandardStepsKeepTheirFields) {
    VisualAction action = guided();
    action.enabled = false;
    Mapping mapping(QStringLiteral("/own"), Action::keynoteGoto, {}, QStringLiteral("3"));
    SequenceMapping sequence = sequenceOf({action, mapping});
    sequence.duplicateStep(action.id);
    sequence.duplicateStep(mapping.id);
    ASSERT_EQ(sequence.steps.size(), 4);
    VisualAction copy = *sequence.steps[1].visual();
    EXPECT_NE(copy.id, action.id);
    copy.id = action.id;
    EXPECT_EQ(copy, action);
    Mapping mappingCopy = *sequence.steps[3].standard();
    EXPECT_NE(mappingCopy.id, mapping.id);
    EXPECT_EQ(mappingCopy.address, QStringLiteral("/own")) << "a standard step keeps its own address";
    mappingCopy.id = mapping.id;
    EXPECT_EQ(mappingCopy, mapping);
}

TEST(SequenceMapping, DuplicatedScriptStepArrivesDisabledUnapprovedAtTheSequenceAddress) {
    const LocalAction script = scriptAt(QStringLiteral("/show/sequence"), true);
    ASSERT_TRUE(script.isApproved());
    SequenceMapping sequence = sequenceOf({script, waitOf(3)});
    sequence.address = QStringLiteral("/show/new");
    EXPECT_FALSE(sequence.unapproved());
    sequence.duplicateStep(script.id());
    ASSERT_EQ(sequence.steps.size(), 3);
    const LocalAction* original = sequence.steps[0].script();
    const LocalAction* copy = sequence.steps[1].script();
    ASSERT_TRUE(original && copy);
    EXPECT_TRUE(original->isApproved());
    EXPECT_TRUE(original->enabled());
    EXPECT_NE(copy->id(), script.id());
    EXPECT_EQ(copy->address(), QStringLiteral("/show/new"));
    EXPECT_FALSE(copy->enabled());
    EXPECT_FALSE(copy->isApproved());
    EXPECT_EQ(copy->name(), script.name()) << "a step copy keeps the script's name";
    EXPECT_EQ(copy->source(), script.source());
    EXPECT_TRUE(sequence.unapproved());
}

struct MoveCase {
    const char* name;
    int source;
    int target;
    const char* expected;
};

class MoveStep : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveStep, LandsAtTheTargetsFormerIndex) {
    const auto& c = GetParam();
    SequenceMapping sequence = sequenceOf({waitOf(1), waitOf(2), waitOf(3), waitOf(4)});
    const QList<QUuid> ids = idsOf(sequence);
    EXPECT_TRUE(sequence.moveStep(ids[c.source], ids[c.target]));
    QString order;
    for (const SequenceStep& step : sequence.steps)
        order += QChar(char16_t(u'A' + step.wait()->tenths - 1));
    EXPECT_EQ(order, QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(SequenceMapping, MoveStep,
                         ::testing::Values(MoveCase{"firstDownToThird", 0, 2, "BCAD"},
                                           MoveCase{"lastUpToSecond", 3, 1, "ADBC"},
                                           MoveCase{"firstOntoSecond", 0, 1, "BACD"},
                                           MoveCase{"lastOntoFirst", 3, 0, "DABC"},
                                           MoveCase{"firstOntoLast", 0, 3, "BCDA"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SequenceMapping, MoveStepRefusesEqualOrUnknownIds) {
    SequenceMapping sequence = sequenceOf({waitOf(1), waitOf(2)});
    const SequenceMapping before = sequence;
    const QList<QUuid> ids = idsOf(sequence);
    EXPECT_FALSE(sequence.moveStep(ids[0], ids[0]));
    EXPECT_FALSE(sequence.moveStep(QUuid::createUuid(), ids[0]));
    EXPECT_FALSE(sequence.moveStep(ids[0], QUuid::createUuid()));
    EXPECT_EQ(sequence, before);
}

TEST(SequenceMapping, UnapprovedCountsEveryUnapprovedScriptEnabledOrNot) {
    EXPECT_FALSE(SequenceMapping().unapproved());
    SequenceMapping sequence = sequenceOf({waitOf(1), scriptAt(QStringLiteral("/show/sequence"), true)});
    EXPECT_FALSE(sequence.unapproved());
    sequence.steps.append(scriptAt(QStringLiteral("/show/sequence"), false, false));
    EXPECT_TRUE(sequence.unapproved());
}

TEST(SequenceMapping, HasDynamicSlideOnlyForGoToSlideWithoutAFixedSlide) {
    Mapping dynamic(QStringLiteral("/goto"), Action::keynoteGoto);
    EXPECT_TRUE(sequenceOf({waitOf(1), dynamic}).hasDynamicSlide());
    Mapping fixed = dynamic;
    fixed.fixedSlide = QStringLiteral("1");
    EXPECT_FALSE(sequenceOf({fixed}).hasDynamicSlide());
    fixed.fixedSlide = QString();
    EXPECT_FALSE(sequenceOf({fixed}).hasDynamicSlide()) << "an empty fixed slide is still present";
    EXPECT_FALSE(sequenceOf({Mapping(QStringLiteral("/next"), Action::keynoteNext)}).hasDynamicSlide());
}

TEST(SequenceMapping, EqualityComparesEveryFieldAndTextsCanonically) {
    SequenceMapping a = sequenceOf({waitOf(4)});
    a.name = QStringLiteral("Caf\u00E9");
    SequenceMapping b = a;
    b.name = QStringLiteral("Cafe\u0301");
    EXPECT_EQ(a, b);
    b.enabled = false;
    EXPECT_NE(a, b);
    b = a;
    b.steps.first().wait()->tenths = 5;
    EXPECT_NE(a, b);
    b = a;
    b.address = QStringLiteral("/show/Sequence");
    EXPECT_NE(a, b);

    const LocalAction approved = scriptAt(QStringLiteral("/show/sequence"), true);
    LocalAction unapproved = approved;
    unapproved.setSource(QStringLiteral("echo other"));
    unapproved.setSource(approved.source());
    EXPECT_NE(SequenceStep(approved), SequenceStep(unapproved)) << "approval is part of a script step";
}

TEST(SequenceMapping, RoundTripsEveryStepKindThroughJson) {
    Mapping mapping(QStringLiteral("/spotify/list"), Action::spotifyPlaylist);
    mapping.spotifyContent = QStringLiteral("spotify:playlist:37i9dQZF1DXcBWIGoYBM5M");
    mapping.fadeTenths = 20;
    mapping.presentationBookmark = QByteArray("\x00\x01\xFF", 3);
    SequenceMapping sequence =
        sequenceOf({mapping, guided(), scriptAt(QStringLiteral("/show/sequence"), false, false), waitOf(600)});
    sequence.enabled = false;
    const QJsonObject json = sequence.toJson();
    EXPECT_EQ(json.value("id").toString(), sequence.id.toString(QUuid::WithoutBraces).toUpper());
    const QJsonArray steps = json.value("steps").toArray();
    ASSERT_EQ(steps.size(), 4);
    EXPECT_EQ(steps[0].toObject().keys(), QStringList{"standard"});
    EXPECT_TRUE(steps[0].toObject().value("standard").toObject().contains("_0"));
    EXPECT_EQ(steps[3].toObject().value("wait").toObject().keys(), (QStringList{"id", "tenths"}));

    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    EXPECT_EQ(SequenceMapping::fromJson(QJsonDocument::fromJson(text).object()), sequence);
}

TEST(SequenceMapping, AScriptStepReadBackIsUnapproved) {
    SequenceMapping sequence = sequenceOf({scriptAt(QStringLiteral("/show/sequence"), true)});
    const SequenceMapping read = SequenceMapping::fromJson(sequence.toJson());
    EXPECT_TRUE(read.unapproved());
    EXPECT_NE(read, sequence);
}

struct BadJson {
    const char* name;
    const char* json;
    const char* message; // nullptr: any decoding error
};

class StepDecoding : public ::testing::TestWithParam<BadJson> {};

TEST_P(StepDecoding, FailsTheRead) {
    const auto& c = GetParam();
    try {
        SequenceStep::fromJson(parse(c.json));
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        if (c.message) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    SequenceStep, StepDecoding,
    ::testing::Values(
        BadJson{"twoCases", R"({"wait":{"id":"3D1F8F4C-6C2A-4C35-9C1E-7E3B6A0D2F11","tenths":5},"script":{}})",
                "Invalid number of keys found, expected one."},
        BadJson{"noCase", R"({})", "Invalid number of keys found, expected one."},
        BadJson{"onlyUnknownKeys", R"({"pause":{}})", "Invalid number of keys found, expected one."},
        BadJson{"waitWithoutTenths", R"({"wait":{"id":"3D1F8F4C-6C2A-4C35-9C1E-7E3B6A0D2F11"}})", nullptr},
        BadJson{"waitWithoutId", R"({"wait":{"tenths":5}})", nullptr},
        BadJson{"fractionalTenths", R"({"wait":{"id":"3D1F8F4C-6C2A-4C35-9C1E-7E3B6A0D2F11","tenths":1.5}})", nullptr},
        BadJson{"standardWithoutPayload", R"({"standard":{}})", nullptr},
        BadJson{"standardWithBadMapping", R"({"standard":{"_0":{"id":"3D1F8F4C-6C2A-4C35-9C1E-7E3B6A0D2F11"}}})",
                nullptr},
        BadJson{"notAnObject", R"({"wait":[]})", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SequenceStep, IgnoresKeysThatNameNoCase) {
    const SequenceStep step =
        SequenceStep::fromJson(parse(R"({"wait":{"id":"3d1f8f4c-6c2a-4c35-9c1e-7e3b6a0d2f11","tenths":7},"x":1})"));
    ASSERT_TRUE(step.wait());
    EXPECT_EQ(step.wait()->tenths, 7);
    EXPECT_EQ(step.id(), QUuid::fromString(QStringLiteral("3D1F8F4C-6C2A-4C35-9C1E-7E3B6A0D2F11")));
}

class SequenceDecoding : public ::testing::TestWithParam<const char*> {};

TEST_P(SequenceDecoding, RequiresEveryKey) {
    EXPECT_THROW(SequenceMapping::fromJson(parse(GetParam())), DecodingError);
}

const char* const decodingCaseNames[] = {"NoId",    "NoName",          "NoAddress",      "NoEnabled",
                                         "NoSteps", "EnabledNotABool", "StepNotAnObject"};

INSTANTIATE_TEST_SUITE_P(
    SequenceMapping, SequenceDecoding,
    ::testing::Values(
        R"({"name":"S","address":"/s","enabled":true,"steps":[]})",
        R"({"id":"3D1F8F4C-6C2A-4C35-9C1E-7E3B6A0D2F11","address":"/s","enabled":true,"steps":[]})",
        R"({"id":"3D1F8F4C-6C2A-4C35-9C1E-7E3B6A0D2F11","name":"S","enabled":true,"steps":[]})",
        R"({"id":"3D1F8F4C-6C2A-4C35-9C1E-7E3B6A0D2F11","name":"S","address":"/s","steps":[]})",
        R"({"id":"3D1F8F4C-6C2A-4C35-9C1E-7E3B6A0D2F11","name":"S","address":"/s","enabled":true})",
        R"({"id":"3D1F8F4C-6C2A-4C35-9C1E-7E3B6A0D2F11","name":"S","address":"/s","enabled":1,"steps":[]})",
        R"({"id":"3D1F8F4C-6C2A-4C35-9C1E-7E3B6A0D2F11","name":"S","address":"/s","enabled":true,"steps":[1]})"),
    [](const auto& info) { return std::string(decodingCaseNames[info.index]); });
