#include "VarnelCore/JsonForm.hpp"
#include "VarnelCore/LocalAction.hpp"
#include "VarnelCore/Mappings.hpp"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace {

LocalAction script(const QString& name = QStringLiteral("Lights"), const QString& source = QStringLiteral("beep")) {
    LocalAction action;
    action.setName(name);
    action.setAddress(QStringLiteral("/lights"));
    action.setSource(source);
    action.setEnabled(true);
    return action;
}

LocalAction approved() {
    LocalAction action = script();
    action.approve();
    return action;
}

std::optional<std::string> validationError(const LocalAction& action) {
    try {
        action.validate();
    } catch (const InvalidSettings& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

const char* const addressSentence = "Enter a literal OSC address beginning with /.";
const char* const nameSentence = "Enter an action name of up to 128 UTF-8 bytes.";
const char* const sourceSentence = "Enter a script of up to 16 KB.";

} // namespace

TEST(LocalActionDefaults, AreUnapprovedAndDisabled) {
    const LocalAction action;
    EXPECT_FALSE(action.id().isNull());
    EXPECT_TRUE(action.name().isEmpty());
    EXPECT_EQ(action.address(), QStringLiteral("/action/custom"));
    EXPECT_EQ(action.language(), LocalAction::Language::appleScript);
    EXPECT_TRUE(action.source().isEmpty());
    EXPECT_FALSE(action.enabled());
    EXPECT_FALSE(action.isApproved());
    EXPECT_NE(LocalAction().id(), action.id());
}

struct ValidationCase {
    const char* name;
    std::function<void(LocalAction&)> change;
    const char* error; // nullptr: valid
};

class LocalActionValidation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(LocalActionValidation, ReportsTheFirstFailingRule) {
    LocalAction action = script();
    GetParam().change(action);
    const auto error = validationError(action);
    if (GetParam().error)
        EXPECT_EQ(error, std::string(GetParam().error));
    else
        EXPECT_EQ(error, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, LocalActionValidation,
    ::testing::Values(
        ValidationCase{"valid", [](LocalAction&) {}, nullptr},
        ValidationCase{"noSlash", [](LocalAction& a) { a.setAddress(QStringLiteral("lights")); }, addressSentence},
        ValidationCase{"space", [](LocalAction& a) { a.setAddress(QStringLiteral("/a b")); }, addressSentence},
        ValidationCase{"pattern", [](LocalAction& a) { a.setAddress(QStringLiteral("/a*")); }, addressSentence},
        ValidationCase{"braces", [](LocalAction& a) { a.setAddress(QStringLiteral("/a{b}")); }, addressSentence},
        ValidationCase{"addressBeforeName",
                       [](LocalAction& a) {
                           a.setAddress(QStringLiteral("/a#"));
                           a.setName({});
                       },
                       addressSentence},
        ValidationCase{"name128", [](LocalAction& a) { a.setName(QString(64, QChar(0x00E9))); }, nullptr},
        ValidationCase{"name129", [](LocalAction& a) { a.setName(QString(64, QChar(0x00E9)) + u'x'); }, nameSentence},
        ValidationCase{"nameSpaces", [](LocalAction& a) { a.setName(QStringLiteral("   ")); }, nameSentence},
        ValidationCase{"nameBeforeSource",
                       [](LocalAction& a) {
                           a.setName({});
                           a.setSource({});
                       },
                       nameSentence},
        ValidationCase{"source16384", [](LocalAction& a) { a.setSource(QString(16384, u'x')); }, nullptr},
        ValidationCase{"source16385", [](LocalAction& a) { a.setSource(QString(16384, u'x') + u'y'); }, sourceSentence},
        ValidationCase{"sourceMultibyte16385",
                       [](LocalAction& a) { a.setSource(QString(5461, QChar(0x2013)) + QStringLiteral("xy")); },
                       sourceSentence},
        ValidationCase{"blankLines", [](LocalAction& a) { a.setSource(QStringLiteral("\n \n\t\n")); }, sourceSentence},
        ValidationCase{"nul", [](LocalAction& a) { a.setSource(QStringLiteral("say") + QChar(0)); }, sourceSentence}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalActionApproval, FailedValidationKeepsTheFlag) {
    LocalAction action = script();
    action.setSource({});
    EXPECT_THROW(action.approve(), InvalidSettings);
    EXPECT_FALSE(action.isApproved());
    action.setSource(QStringLiteral("beep"));
    action.approve();
    EXPECT_TRUE(action.isApproved());
    EXPECT_TRUE(action.isRunnable());
}

struct ApprovalCase {
    const char* name;
    std::function<void(LocalAction&)> change;
    bool keepsApproval;
};

class LocalActionApprovalRule : public ::testing::TestWithParam<ApprovalCase> {};

TEST_P(LocalActionApprovalRule, OnlyChangesToWhatRunsWithdrawIt) {
    LocalAction action = approved();
    GetParam().change(action);
    EXPECT_EQ(action.isApproved(), GetParam().keepsApproval);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LocalActionApprovalRule,
    ::testing::Values(
        ApprovalCase{"sameSource", [](LocalAction& a) { a.setSource(QStringLiteral("beep")); }, true},
        ApprovalCase{"oneCharacter", [](LocalAction& a) { a.setSource(QStringLiteral("beeq")); }, false},
        ApprovalCase{"trailingNewline", [](LocalAction& a) { a.setSource(QStringLiteral("beep\n")); }, false},
        ApprovalCase{"language", [](LocalAction& a) { a.setLanguage(LocalAction::Language::shell); }, false},
        ApprovalCase{"sameLanguage", [](LocalAction& a) { a.setLanguage(LocalAction::Language::appleScript); }, true},
        ApprovalCase{"address", [](LocalAction& a) { a.setAddress(QStringLiteral("/lights2")); }, false},
        ApprovalCase{"sameAddress", [](LocalAction& a) { a.setAddress(QStringLiteral("/lights")); }, true},
        ApprovalCase{"id", [](LocalAction& a) { a.setId(QUuid::createUuid()); }, false},
        ApprovalCase{"sameId", [](LocalAction& a) { a.setId(QUuid(a.id())); }, true},
        ApprovalCase{"rename", [](LocalAction& a) { a.setName(QStringLiteral("Other")); }, true},
        ApprovalCase{"disable", [](LocalAction& a) { a.setEnabled(false); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Edits that look the same but change what runs: each is its own text to the shell, so none keeps the approval, and
// an approved copy of the old text no longer equals the script.
struct LookAlikeCase {
    const char* name;
    QString before;
    QString after;
};

class LocalActionLookAlikeEdit : public ::testing::TestWithParam<LookAlikeCase> {};

TEST_P(LocalActionLookAlikeEdit, WithdrawsTheApproval) {
    const auto& edit = GetParam();
    LocalAction source = script(QStringLiteral("Lights"), edit.before);
    source.approve();
    const LocalAction reviewed = source;
    source.setSource(edit.after);
    EXPECT_FALSE(source.isApproved());
    EXPECT_EQ(source.source(), edit.after);
    source.approve();
    EXPECT_NE(source, reviewed) << "an exact revision only";

    // The same edit in the address (an address holds no blank).
    LocalAction address = script();
    address.setAddress(QStringLiteral("/") + QString(edit.before).remove(u' '));
    address.approve();
    address.setAddress(QStringLiteral("/") + QString(edit.after).remove(u' '));
    EXPECT_FALSE(address.isApproved());
}

INSTANTIATE_TEST_SUITE_P(
    Edits, LocalActionLookAlikeEdit,
    ::testing::Values(LookAlikeCase{"greekQuestionMark", QStringLiteral("echo ok\u037E touch x"),
                                    QStringLiteral("echo ok; touch x")},
                      LookAlikeCase{"greekVaria", QStringLiteral("echo \u1FEFdate\u1FEF"), QStringLiteral("echo `date`")},
                      LookAlikeCase{"decomposedName", QStringLiteral("cat cafe\u0301.txt"),
                                    QStringLiteral("cat caf\u00E9.txt")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalActionApproval, DisabledApprovedScriptIsNotRunnable) {
    LocalAction action = approved();
    action.setEnabled(false);
    EXPECT_TRUE(action.isApproved());
    EXPECT_FALSE(action.isRunnable());
}

TEST(LocalActionEquality, IncludesApproval) {
    const LocalAction unapproved = script();
    LocalAction copy = unapproved;
    EXPECT_EQ(copy, unapproved);
    copy.approve();
    EXPECT_NE(copy, unapproved);
}

TEST(LocalActionDuplicate, IsADisabledUnapprovedCopy) {
    const LocalAction original = approved();
    const LocalAction copy = original.duplicate(QStringLiteral("/lights-copy"));
    EXPECT_NE(copy.id(), original.id());
    EXPECT_EQ(copy.name(), QStringLiteral("Lights copy"));
    EXPECT_EQ(copy.address(), QStringLiteral("/lights-copy"));
    EXPECT_EQ(copy.language(), original.language());
    EXPECT_EQ(copy.source(), original.source());
    EXPECT_FALSE(copy.enabled());
    EXPECT_FALSE(copy.isApproved());
    EXPECT_EQ(original.duplicate(QStringLiteral("not an address")).address(), QStringLiteral("not an address"));
}

TEST(LocalActionDuplicate, AddsCopyOnlyWhenItFits) {
    const QString name123 = QString(61, QChar(0x00E9)) + u'x'; // 123 bytes
    EXPECT_EQ(script(name123).duplicate(QStringLiteral("/b")).name(), name123 + QStringLiteral(" copy"));
    const QString name124 = name123 + u'y';
    EXPECT_EQ(script(name124).duplicate(QStringLiteral("/b")).name(), name124);
}

TEST(LocalActionLanguage, ProcessAndTitles) {
    using Language = LocalAction::Language;
    EXPECT_EQ(executable(Language::appleScript), QStringLiteral("/usr/bin/osascript"));
    EXPECT_EQ(arguments(Language::appleScript, QStringLiteral("beep")),
              (QStringList{QStringLiteral("-e"), QStringLiteral("beep")}));
    EXPECT_EQ(executable(Language::shell), QStringLiteral("/bin/sh"));
    EXPECT_EQ(arguments(Language::shell, QStringLiteral("echo \"$HOME\"; ls")),
              (QStringList{QStringLiteral("-c"), QStringLiteral("echo \"$HOME\"; ls")}));
    EXPECT_EQ(allLanguages()[0], Language::appleScript);
    EXPECT_EQ(allLanguages()[1], Language::shell);
    EXPECT_EQ(title(Language::appleScript), QStringLiteral("AppleScript"));
    EXPECT_EQ(languageFromTitle(QStringLiteral("Shell")), Language::shell);
    EXPECT_EQ(languageFromTitle(QStringLiteral("shell")), std::nullopt);
}

TEST(LocalActionJson, NeverWritesApproval) {
    LocalAction action = approved();
    action.setId(QUuid(QStringLiteral("6f1c2a9e-3b4d-4c5e-8f70-1a2b3c4d5e6f")));
    action.approve();
    action.setLanguage(LocalAction::Language::shell);
    action.approve();
    const QByteArray json = QJsonDocument(action.toJson()).toJson(QJsonDocument::Compact);
    EXPECT_EQ(json, QByteArray(R"({"address":"/lights","enabled":true,"id":"6F1C2A9E-3B4D-4C5E-8F70-1A2B3C4D5E6F",)"
                               R"("language":"Shell","name":"Lights","source":"beep"})"));
    const LocalAction read = LocalAction::fromJson(QJsonDocument::fromJson(json).object());
    EXPECT_FALSE(read.isApproved());
    EXPECT_NE(read, action);
    LocalAction reapproved = read;
    reapproved.approve();
    EXPECT_EQ(reapproved, action);
}

struct BadJsonCase {
    const char* name;
    const char* json;
    const char* error;
};

class LocalActionJsonRefuses : public ::testing::TestWithParam<BadJsonCase> {};

TEST_P(LocalActionJsonRefuses, TheWholeRecord) {
    try {
        LocalAction::fromJson(QJsonDocument::fromJson(GetParam().json).object());
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_STREQ(error.what(), GetParam().error);
    }
}

#define SCRIPT_ID R"("id":"6F1C2A9E-3B4D-4C5E-8F70-1A2B3C4D5E6F",)"
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalActionJsonRefuses,
    ::testing::Values(
        BadJsonCase{"noEnabled", "{" SCRIPT_ID R"("name":"n","address":"/a","language":"Shell","source":"s"})",
                    "No value for key \"enabled\"."},
        BadJsonCase{"unknownLanguage",
                    "{" SCRIPT_ID R"("name":"n","address":"/a","language":"Python","source":"s","enabled":true})",
                    "Unknown script language: Python"},
        BadJsonCase{"numericSource",
                    "{" SCRIPT_ID R"("name":"n","address":"/a","language":"Shell","source":1,"enabled":true})",
                    "Expected a text for key \"source\"."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalActionJson, IgnoresUnknownKeysAndApprovedFlag) {
    const auto read = LocalAction::fromJson(
        QJsonDocument::fromJson(
            "{" SCRIPT_ID
            R"("name":"n","address":"/a","language":"Shell","source":"s","enabled":true,"approved":true})")
            .object());
    EXPECT_FALSE(read.isApproved());
    EXPECT_TRUE(read.enabled());
}
