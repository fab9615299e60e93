#include "VarnelCore/JsonForm.hpp"
#include "support/CaseName.hpp"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The value of "v" in a parsed document, as the settings reader sees it.
QJsonValue parsed(const char* json) {
    return QJsonDocument::fromJson(QByteArray("{\"v\":") + json + "}").object().value(QLatin1StringView("v"));
}

template <typename Read> std::string failure(Read&& read) {
    try {
        read();
    } catch (const DecodingError& error) {
        return error.what();
    }
    return "no failure";
}

} // namespace

struct IntegerCase {
    const char* json;
    std::optional<qint64> value;
};

class StrictInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(StrictInteger, RefusesFractionsAndKeeps64Bits) {
    const auto& c = GetParam();
    const QJsonValue value = parsed(c.json);
    if (c.value)
        EXPECT_EQ(JsonForm::integer(value), *c.value) << c.json;
    else
        EXPECT_THROW(JsonForm::integer(value), DecodingError) << c.json;
}

INSTANTIATE_TEST_SUITE_P(Cases, StrictInteger,
                         ::testing::Values(IntegerCase{"9000", 9000}, IntegerCase{"-1", -1},
                                           IntegerCase{"9000.0", 9000}, IntegerCase{"9e3", 9000},
                                           IntegerCase{"9007199254740993", 9007199254740993LL},
                                           IntegerCase{"9223372036854775807", 9223372036854775807LL},
                                           IntegerCase{"-9223372036854775808", std::numeric_limits<qint64>::min()},
                                           IntegerCase{"9000.5", std::nullopt}, IntegerCase{"1e300", std::nullopt},
                                           IntegerCase{"9223372036854775808", std::nullopt},
                                           IntegerCase{"\"9000\"", std::nullopt}, IntegerCase{"true", std::nullopt},
                                           IntegerCase{"null", std::nullopt}),
                         [](const auto& info) { return caseName(info.index, QString::fromUtf8(info.param.json)); });

TEST(UnsignedInteger, HonoursItsMaximum) {
    EXPECT_EQ(JsonForm::unsignedInteger(parsed("65535"), 65535), 65535u);
    EXPECT_THROW(JsonForm::unsignedInteger(parsed("65536"), 65535), DecodingError);
    EXPECT_THROW(JsonForm::unsignedInteger(parsed("-1"), 65535), DecodingError);
    EXPECT_THROW(JsonForm::unsignedInteger(parsed("0.5"), 65535), DecodingError);
    const quint64 big = JsonForm::unsignedInteger(parsed("18446744073709549568"), ~quint64(0));
    EXPECT_EQ(big, 18446744073709549568ull);
    EXPECT_THROW(JsonForm::unsignedInteger(parsed("18446744073709551616"), ~quint64(0)), DecodingError);
    EXPECT_EQ(JsonForm::unsignedInteger(JsonForm::fromUnsigned(0x1E0000), ~quint64(0)), 0x1E0000u);
}

TEST(Uuid, WritesUpperCaseAndReadsEitherCase) {
    const QUuid id(QStringLiteral("{6f1c2a9e-3b4d-4c5e-8f70-1a2b3c4d5e6f}"));
    EXPECT_EQ(JsonForm::fromUuid(id).toString(), QStringLiteral("6F1C2A9E-3B4D-4C5E-8F70-1A2B3C4D5E6F"));
    EXPECT_EQ(JsonForm::uuid(QStringLiteral("6f1c2a9e-3b4d-4c5e-8f70-1a2b3c4d5e6f")), id);
    EXPECT_EQ(JsonForm::uuid(JsonForm::fromUuid(id)), id);
    for (const char* bad : {"{6F1C2A9E-3B4D-4C5E-8F70-1A2B3C4D5E6F}", "6F1C2A9E3B4D4C5E8F701A2B3C4D5E6F",
                            "6F1C2A9E-3B4D-4C5E-8F70-1A2B3C4D5E6G", "6F1C2A9E-3B4D-4C5E-8F70-1A2B3C4D5E6", ""})
        EXPECT_THROW(JsonForm::uuid(QString::fromLatin1(bad)), DecodingError) << bad;
    EXPECT_EQ(failure([] { JsonForm::uuid(QJsonValue(1), QLatin1StringView("id")); }),
              "Expected a UUID for key \"id\".");
}

TEST(Bytes, RoundTripBase64AndRefuseOtherText) {
    const QByteArray data("\x00\x01\xFE\xFF bookmark", 13);
    EXPECT_EQ(JsonForm::bytes(JsonForm::fromBytes(data)), data);
    EXPECT_EQ(JsonForm::bytes(QStringLiteral("")), QByteArray());
    for (const char* bad : {"AAE", "AA=E", "A*==", "AAE=\n"})
        EXPECT_THROW(JsonForm::bytes(QString::fromLatin1(bad)), DecodingError) << bad;
    EXPECT_THROW(JsonForm::bytes(QStringLiteral("\u00E9AAA")), DecodingError);
}

TEST(Members, MissingNullAndWrongTypes) {
    const QJsonObject object = QJsonDocument::fromJson(R"({"s":"x","n":null,"b":1})").object();
    EXPECT_EQ(JsonForm::requiredString(object, QLatin1StringView("s")), QStringLiteral("x"));
    EXPECT_EQ(JsonForm::optionalString(object, QLatin1StringView("n")), std::nullopt);
    EXPECT_EQ(JsonForm::optionalString(object, QLatin1StringView("missing")), std::nullopt);
    EXPECT_EQ(failure([&] { JsonForm::requiredString(object, QLatin1StringView("missing")); }),
              "No value for key \"missing\".");
    EXPECT_EQ(failure([&] { JsonForm::requiredString(object, QLatin1StringView("n")); }),
              "Expected a text for key \"n\".");
    EXPECT_EQ(failure([&] { JsonForm::optionalBool(object, QLatin1StringView("b")); }),
              "Expected true or false for key \"b\".");
    EXPECT_EQ(failure([] { JsonForm::strings(parsed(R"(["a",1])")); }), "Expected an array of texts.");
    EXPECT_EQ(JsonForm::strings(parsed(R"(["a","b"])")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

struct CaseKeyCase {
    const char* json;
    qsizetype index; // -1: refused
};

class OneCaseKey : public ::testing::TestWithParam<CaseKeyCase> {};

TEST_P(OneCaseKey, CountsOnlyCaseNames) {
    const auto object = QJsonDocument::fromJson(GetParam().json).object();
    const auto read = [&] {
        return JsonForm::caseIndex(object, {QLatin1StringView("openApp"), QLatin1StringView("menu")});
    };
    if (GetParam().index >= 0)
        EXPECT_EQ(read(), GetParam().index);
    else
        EXPECT_EQ(failure(read), "Invalid number of keys found, expected one.");
}

INSTANTIATE_TEST_SUITE_P(Cases, OneCaseKey,
                         ::testing::Values(CaseKeyCase{R"({"openApp":{}})", 0},
                                           CaseKeyCase{R"({"menu":{"_0":[]},"other":1})", 1},
                                           CaseKeyCase{R"({"openApp":{},"menu":{}})", -1}, CaseKeyCase{"{}", -1},
                                           CaseKeyCase{R"({"other":{}})", -1}),
                         [](const auto& info) { return caseName(QString::fromUtf8(info.param.json)); });

TEST(Payload, LivesUnderTheUnnamedKey) {
    const QJsonObject written = JsonForm::caseObject(QLatin1StringView("menu"), QJsonValue(QStringLiteral("x")));
    EXPECT_EQ(QJsonDocument(written).toJson(QJsonDocument::Compact), QByteArray(R"({"menu":{"_0":"x"}})"));
    EXPECT_EQ(JsonForm::payload(written, QLatin1StringView("menu")), QJsonValue(QStringLiteral("x")));
    EXPECT_EQ(QJsonDocument(JsonForm::caseObject(QLatin1StringView("openApp"))).toJson(QJsonDocument::Compact),
              QByteArray(R"({"openApp":{}})"));
    const auto empty = QJsonDocument::fromJson(R"({"menu":{}})").object();
    EXPECT_EQ(failure([&] { JsonForm::payload(empty, QLatin1StringView("menu")); }), "No value for key \"_0\".");
    const auto flat = QJsonDocument::fromJson(R"({"menu":[]})").object();
    EXPECT_EQ(failure([&] { JsonForm::payload(flat, QLatin1StringView("menu")); }),
              "Expected an object for key \"menu\".");
}

TEST(DecodingErrorText, IsUtf8) {
    const DecodingError error(QStringLiteral("Unknown action: Caf\u00E9"));
    EXPECT_STREQ(error.what(), "Unknown action: Caf\xC3\xA9");
    EXPECT_EQ(error.message(), QStringLiteral("Unknown action: Caf\u00E9"));
}

// The parser keeps the last of two equal keys; the reader must see that a second copy is there at all.
struct DuplicateCase {
    const char* json;
    const char* key; // nullptr: none repeated
};

class DuplicatedKey : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(DuplicatedKey, IsFoundAtAnyDepthAsTheParserComparesKeys) {
    const QByteArray json = GetParam().json;
    ASSERT_FALSE(QJsonDocument::fromJson(json).isNull()) << "the case must be well-formed JSON";
    const auto found = JsonForm::duplicatedKey(json);
    if (GetParam().key)
        EXPECT_EQ(found, QString::fromUtf8(GetParam().key));
    else
        EXPECT_EQ(found, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, DuplicatedKey,
                         ::testing::Values(DuplicateCase{R"({"a":1,"b":2,"a":3})", "a"},
                                           DuplicateCase{R"({"o":{"x":[1,{"k":1,"k":2}]}})", "k"},
                                           DuplicateCase{R"({"a":{"a":{"a":1}}})", nullptr},
                                           DuplicateCase{R"([{"a":1},{"a":2}])", nullptr},
                                           DuplicateCase{R"({"a":"a","b":["a","a"]})", nullptr},
                                           DuplicateCase{R"({"a\"{":1,"b":"}\\","a\"{":2})", "a\"{"},
                                           DuplicateCase{R"({"A":1,"\u0041":2})", "A"},
                                           DuplicateCase{R"({"\u00e9":1,"é":2})", "é"},
                                           DuplicateCase{R"({"é":1,"e\u0301":2})", nullptr},
                                           DuplicateCase{R"({"x":{"a":1},"y":{"a":2},"x":0})", "x"}),
                         [](const auto& info) { return caseName(info.index, QString::fromUtf8(info.param.json)); });

TEST(DuplicatedKey, ANestingDeeperThanTheStackIsWalkedWithoutRecursion) {
    const QByteArray deep = QByteArray(200'000, '[') + "{\"k\":1,\"k\":2}" + QByteArray(200'000, ']');
    EXPECT_EQ(JsonForm::duplicatedKey(deep), QStringLiteral("k"));
}
