#include "Pages/Composer/State/LocalScriptEditorState.hpp"

#include "engine/ScriptQueueTestAccess.hpp"

namespace {

using Intent = LocalScriptEditorState::Intent;

class ScriptEditorTest : public QueueModelTest {
protected:
    LocalAction draft;
    QList<MappingRow> saved;
    std::unique_ptr<LocalScriptEditorState> editor;
    int dialogs = 0;

    void SetUp() override {
        makeQueueModel();
        draft.setName(QStringLiteral("Lights"));
        draft.setAddress(QStringLiteral("/show/lights"));
        draft.setSource(QStringLiteral("echo lights"));
        draft.setEnabled(true);
        editor = std::make_unique<LocalScriptEditorState>(*model, draft,
                                                          [this](const MappingRow& row) { saved.append(row); });
        QObject::connect(editor.get(), &LocalScriptEditorState::approvalRequested, [this] { ++dialogs; });
    }

    void TearDown() override {
        editor.reset();
        QueueModelTest::TearDown();
    }
};

TEST_F(ScriptEditorTest, ApprovalActsOnTheCopyTakenWhenSaveWasPressed) {
    editor->request(Intent::save);
    ASSERT_TRUE(editor->confirming());
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(editor->approveTitle(), QStringLiteral("Approve and Save"));

    // The draft changes under the open dialog: what was shown is what is approved and saved.
    editor->setSource(QStringLiteral("rm -rf ~"));
    editor->approve();
    EXPECT_FALSE(editor->confirming());
    EXPECT_EQ(editor->approval(), std::nullopt);
    ASSERT_EQ(saved.size(), 1);
    const auto* stored = saved.front().local();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->source(), QStringLiteral("echo lights"));
    EXPECT_TRUE(stored->isApproved());
    EXPECT_FALSE(draft.isApproved()); // the draft keeps its own state
}

TEST_F(ScriptEditorTest, ApprovingATestRunsTheCopyOnceAndLeavesTheDraftUnapproved) {
    editor->request(Intent::test);
    EXPECT_EQ(editor->approveTitle(), QStringLiteral("Approve and Test Once"));
    EXPECT_EQ(editor->dialogMessage(),
              QStringLiteral("This runs the script shown in the editor once, with your user account’s permissions."));
    editor->setName(QStringLiteral("Renamed"));
    editor->approve();
    EXPECT_EQ(editor->feedback(), QStringLiteral("Test queued. See the event log for results."));
    ASSERT_TRUE(waitUntil([this] { return scriptCalls().size() == 1; }));
    EXPECT_EQ(scriptCalls().front(), QStringLiteral("script Lights limit=30s"));
    EXPECT_FALSE(draft.isApproved());
    EXPECT_EQ(editor->saveTitle(), QStringLiteral("Approve & Add Action"));

    editor->request(Intent::save);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(editor->approveTitle(), QStringLiteral("Approve and Save"));
}

TEST_F(ScriptEditorTest, ATestTheModelDidNotQueueShowsTheModelsSentence) {
    // One running script and eight waiting ones fill the queue.
    for (int i = 0; i < 9; ++i)
        model->testLocalAction(script(QStringLiteral("W%1").arg(i)));
    drainMainThread();
    ASSERT_EQ(model->localJobs().size(), 8u);
    editor->request(Intent::test);
    editor->approve();
    EXPECT_EQ(editor->feedback(), QStringLiteral("Local action queue full · Lights"));

    model->cancelLocalExecution();
    drainMainThread();
    model->quit();
    editor->request(Intent::test);
    editor->approve();
    EXPECT_NE(editor->feedback(), QStringLiteral("Test queued. See the event log for results."));
    EXPECT_FALSE(editor->feedback().isEmpty());
}

TEST_F(ScriptEditorTest, AnApprovedDraftSavesWithoutAskingButATestStillAsks) {
    draft.approve();
    EXPECT_EQ(editor->saveTitle(), QStringLiteral("Save Action"));
    EXPECT_EQ(editor->status(), QStringLiteral("Approved until quit"));
    editor->request(Intent::test);
    EXPECT_EQ(dialogs, 1);
    editor->cancelApproval();
    EXPECT_TRUE(scriptCalls().isEmpty());

    editor->request(Intent::save);
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.front().local()->isApproved());
}

TEST_F(ScriptEditorTest, EditingTheTextOrLanguageWithdrawsApprovalButRenamingDoesNot) {
    draft.approve();
    editor->setName(QStringLiteral("Other"));
    EXPECT_TRUE(draft.isApproved());
    editor->setSource(QStringLiteral("echo lights!"));
    EXPECT_FALSE(draft.isApproved());
    EXPECT_EQ(editor->saveTitle(), QStringLiteral("Approve & Add Action"));
    EXPECT_EQ(editor->status(), QStringLiteral("Save and approve to enable for this session."));

    // A look-alike edit is an edit: "é" typed precomposed over the decomposed one names another file.
    draft.setSource(QStringLiteral("cat cafe\u0301.txt"));
    draft.approve();
    editor->setSource(QStringLiteral("cat caf\u00E9.txt"));
    EXPECT_FALSE(draft.isApproved());
    EXPECT_EQ(editor->saveTitle(), QStringLiteral("Approve & Add Action"));

    draft.approve();
    editor->setLanguage(LocalAction::Language::appleScript);
    editor->setLanguage(LocalAction::Language::shell);
    EXPECT_FALSE(draft.isApproved());

    draft.setEnabled(false);
    EXPECT_EQ(editor->status(), QString());
}

// AppleScript cannot run here: choosing it says so before a line is written, and a stored AppleScript still saves.
TEST_F(ScriptEditorTest, AppleScriptSaysItCannotRunHereButStillSaves) {
    editor->setLanguage(LocalAction::Language::shell);
    EXPECT_EQ(editor->languageNotice(), QString());
    editor->setLanguage(LocalAction::Language::appleScript);
    EXPECT_TRUE(editor->languageNotice().startsWith(QStringLiteral("AppleScript cannot run on Linux")));
    editor->request(Intent::save);
    ASSERT_TRUE(editor->confirming());
    editor->approve();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.front().local()->language(), LocalAction::Language::appleScript);
}

TEST_F(ScriptEditorTest, CancelNeitherTestsNorSavesAndKeepsTheFeedback) {
    editor->setSource(QString());
    editor->request(Intent::save);
    const auto feedback = editor->feedback();
    editor->setSource(QStringLiteral("echo again"));
    editor->request(Intent::save);
    editor->cancelApproval();
    EXPECT_EQ(editor->feedback(), feedback);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(scriptCalls().isEmpty());
}

struct Invalid {
    const char* name;
    std::function<void(LocalScriptEditorState&, LocalAction&)> change;
    QString feedback;
};

class ScriptEditorInvalid : public ScriptEditorTest, public ::testing::WithParamInterface<Invalid> {};

TEST_P(ScriptEditorInvalid, ShowsTheFirstFailingCheckAndOpensNoDialog) {
    GetParam().change(*editor, draft);
    for (const auto intent : {Intent::test, Intent::save}) {
        editor->request(intent);
        EXPECT_EQ(editor->feedback(), GetParam().feedback);
    }
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(saved.isEmpty());
}

const QString nameSentence = QStringLiteral("Enter an action name of up to 128 UTF-8 bytes.");
const QString sourceSentence = QStringLiteral("Enter a script of up to 16 KB.");

INSTANTIATE_TEST_SUITE_P(
    Drafts, ScriptEditorInvalid,
    ::testing::Values(Invalid{"emptySource", [](auto& e, auto&) { e.setSource(QString()); }, sourceSentence},
                      Invalid{"longSource", [](auto& e, auto&) { e.setSource(QString(16385, u'x')); }, sourceSentence},
                      Invalid{"nulInSource", [](auto& e, auto&) { e.setSource(QStringLiteral("echo a") + QChar(0)); },
                              sourceSentence},
                      Invalid{"spacesName", [](auto& e, auto&) { e.setName(QStringLiteral("   ")); }, nameSentence},
                      Invalid{"longName", [](auto& e, auto&) { e.setName(QString(129, u'n')); }, nameSentence},
                      Invalid{"badAddress",
                              [](auto& e, auto& d) {
                                  d.setAddress(QStringLiteral("show lights"));
                                  e.setName(QString());
                              },
                              QStringLiteral("Enter a literal OSC address beginning with /.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptEditorTest, TheLimitsThemselvesPass) {
    editor->setName(QString(128, u'n'));
    editor->setSource(QString(16384, u'x'));
    editor->request(Intent::save);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(editor->feedback(), QString());
}

} // namespace
