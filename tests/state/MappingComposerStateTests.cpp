#include "ComposerFixture.hpp"

namespace {

struct Opening {
    const char* name;
    std::optional<QString> bundleID;
    bool creatingSequence;
    QString heading;
    QString address;
    bool sheetOpens;
};

class ComposerOpening : public ComposerTest, public ::testing::WithParamInterface<Opening> {};

TEST_P(ComposerOpening, SuggestsAFreeAddressAndOpensTheStepSheetOnlyForAnApplication) {
    const auto& param = GetParam();
    storeAddresses({"/show/sequence", "/show/sequence-2", "/keynote/action", "/photo-editor/action"});
    installed.insert("org.example.photo", AutomationApp{{}, "Photo Editor", "org.example.photo", std::nullopt});
    open(std::nullopt, param.bundleID, param.creatingSequence);

    EXPECT_EQ(composer->heading(), param.heading);
    EXPECT_EQ(composer->draft().address, param.address);
    EXPECT_EQ(composer->draft().name, QString());
    EXPECT_TRUE(composer->draft().enabled);
    EXPECT_TRUE(composer->draft().steps.isEmpty());
    EXPECT_FALSE(composer->addressDraft().manuallyEdited);
    ASSERT_EQ(composer->edit().has_value(), param.sheetOpens);
    if (param.sheetOpens) {
        EXPECT_EQ(composer->edit()->step, std::nullopt);
        EXPECT_FALSE(composer->edit()->isWait);
        EXPECT_TRUE(composer->edit()->suggestsAddress);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ComposerOpening,
    ::testing::Values(Opening{"sequence", std::nullopt, true, "New Sequence", "/show/sequence-3", false},
                      Opening{"general", std::nullopt, false, "New Mapping", "/mapping/action", false},
                      Opening{"keynote", "libreoffice-impress", false, "New Mapping", "/keynote/action-2", true},
                      Opening{"installed", "org.example.photo", false, "New Mapping", "/photo-editor/action-2", true},
                      // Not installed: the last part of the identifier names it.
                      Opening{"unknown", "org.example.Lights", false, "New Mapping", "/lights/action", true},
                      Opening{"shortcuts", "com.apple.shortcuts", false, "New Mapping", "/apple-shortcuts/action",
                              true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposerTest, EditingARowLoadsItAsOneStepAndNeverMovesTheAddress) {
    Mapping stored(QStringLiteral("/stage/next"), Action::keynoteNext);
    stored.displayName = QStringLiteral("Next slide");
    open(MappingRow(stored));
    EXPECT_EQ(composer->heading(), QStringLiteral("Edit Mapping"));
    EXPECT_EQ(composer->draft().id, stored.id);
    EXPECT_EQ(composer->draft().name, QStringLiteral("Next slide"));
    EXPECT_EQ(composer->draft().address, QStringLiteral("/stage/next"));
    ASSERT_EQ(composer->draft().steps.size(), 1);
    EXPECT_EQ(composer->edit(), std::nullopt);

    composer->configure(composer->draft().steps.front());
    EXPECT_FALSE(composer->edit()->suggestsAddress);
    composer->saveStep(MappingRow(Mapping(QStringLiteral("/keynote/previous"), Action::keynotePrevious)));
    EXPECT_EQ(composer->draft().address, QStringLiteral("/stage/next"));
    EXPECT_EQ(titles(composer->draft()), QStringList{"Impress Previous"});
}

TEST_F(ComposerTest, TheAddressFollowsTheFirstStepUntilASecondOneOrTyping) {
    open();
    add(keynoteStep(Action::keynoteNext, "/keynote/next"));
    EXPECT_EQ(composer->draft().address, QStringLiteral("/keynote/next"));
    EXPECT_EQ(composer->draft().name, QStringLiteral("Impress Next"));
    EXPECT_EQ(composer->edit(), std::nullopt);

    // Changing that first step moves the address again; the name, once set, stays.
    const auto first = composer->draft().steps.front();
    composer->configure(first);
    EXPECT_TRUE(composer->edit()->suggestsAddress);
    composer->saveStep(MappingRow(Mapping(QStringLiteral("/keynote/stop"), Action::keynoteStop)));
    EXPECT_EQ(composer->draft().address, QStringLiteral("/keynote/stop"));
    EXPECT_EQ(composer->draft().name, QStringLiteral("Impress Next"));

    add(keynoteStep(Action::keynotePrevious, "/keynote/previous"));
    EXPECT_EQ(composer->draft().address, QStringLiteral("/keynote/stop"));

    composer->editAddress(QStringLiteral("/typed"));
    composer->configure(composer->draft().steps.front());
    composer->saveStep(MappingRow(Mapping(QStringLiteral("/keynote/start"), Action::keynoteStart)));
    EXPECT_EQ(composer->draft().address, QStringLiteral("/typed"));
}

TEST_F(ComposerTest, ATypedAddressStaysWhenTheFirstStepArrives) {
    open();
    composer->editAddress(QStringLiteral("/mapping/actionx"));
    add(keynoteStep());
    EXPECT_EQ(composer->draft().address, QStringLiteral("/mapping/actionx"));
}

TEST_F(ComposerTest, AFirstWaitTakesTheWaitSuggestionAndItsTitle) {
    storeAddresses({"/keynote/wait"});
    open(std::nullopt, QStringLiteral("libreoffice-impress"));
    composer->cancelEdit();
    add(waitStep(12));
    EXPECT_EQ(composer->draft().address, QStringLiteral("/keynote/wait-2"));
    EXPECT_EQ(composer->draft().name, QStringLiteral("Wait"));
}

TEST_F(ComposerTest, ANameOfSpacesIsKeptAndFailsTheTest) {
    open();
    composer->setName(QStringLiteral("   "));
    add(keynoteStep());
    EXPECT_EQ(composer->draft().name, QStringLiteral("   "));
    composer->test();
    EXPECT_EQ(composer->error(), QStringLiteral("Enter a mapping name and a literal OSC address."));
    EXPECT_TRUE(model->cues().isEmpty());
}

struct Applying {
    const char* name;
    int stepsBefore;
    // Index of the step replaced; -1 for a new step, -2 for a step no longer in the draft.
    int replacing;
    int stepsAfter;
    bool taken;
};

class ComposerApply : public ComposerTest, public ::testing::WithParamInterface<Applying> {};

TEST_P(ComposerApply, ReplacesInPlaceAppendsAndKeepsTheSheetOpenAtTheCap) {
    const auto& param = GetParam();
    open(std::nullopt, std::nullopt, true);
    composer->setName(QStringLiteral("Show"));
    for (int i = 0; i < param.stepsBefore; ++i)
        add(waitStep(i + 1));
    ASSERT_EQ(composer->draft().steps.size(), param.stepsBefore);

    if (param.replacing >= 0)
        composer->configure(composer->draft().steps.at(param.replacing));
    else if (param.replacing == -2)
        composer->configure(waitStep(99));
    else
        composer->addStep(false);
    const auto before = composer->draft();
    const auto arriving = keynoteStep();
    composer->saveStep(*MappingRow::fromStep(arriving));

    EXPECT_EQ(composer->draft().steps.size(), param.stepsAfter);
    EXPECT_EQ(composer->draft().address, QStringLiteral("/show/sequence"));
    if (param.taken) {
        EXPECT_EQ(composer->edit(), std::nullopt);
        const auto at = param.replacing >= 0 ? param.replacing : param.stepsAfter - 1;
        EXPECT_EQ(composer->draft().steps.at(at), arriving);
    } else {
        // The finished step is not lost silently: the sheet stays open and says why.
        EXPECT_EQ(composer->draft(), before);
        ASSERT_TRUE(composer->edit().has_value());
        EXPECT_EQ(composer->edit()->refusal, QStringLiteral("A mapping needs between 1 and 16 distinct actions."));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComposerApply,
    ::testing::Values(Applying{"first", 0, -1, 1, true}, Applying{"append", 3, -1, 4, true},
                      Applying{"replaceMiddle", 3, 1, 3, true}, Applying{"replaceGone", 3, -2, 4, true},
                      Applying{"fifteenth", 15, -1, 16, true}, Applying{"atCap", 16, -1, 16, false},
                      Applying{"goneAtCap", 16, -2, 16, false}, Applying{"replaceAtCap", 16, 15, 16, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposerTest, ASequenceRowFromTheStepComposerIsIgnored) {
    open();
    composer->addStep(false);
    SequenceMapping sequence;
    sequence.steps = {waitStep()};
    composer->saveStep(MappingRow(sequence));
    EXPECT_TRUE(composer->draft().steps.isEmpty());
    EXPECT_TRUE(composer->edit().has_value());
}

TEST_F(ComposerTest, MovingTheAddressTakesScriptStepsAlongAndWithdrawsTheirApproval) {
    open(std::nullopt, std::nullopt, true);
    composer->setName(QStringLiteral("Show"));
    add(keynoteStep(Action::keynoteNext, "/keynote/next"));
    add(approvedScript(QStringLiteral("Lights"), QStringLiteral("/show/sequence")));
    add(waitStep());
    ASSERT_TRUE(composer->draft().steps.at(1).script()->isApproved());

    // The same address keeps the approval.
    composer->editAddress(QStringLiteral("/show/sequence"));
    EXPECT_TRUE(composer->draft().steps.at(1).script()->isApproved());

    composer->editAddress(QStringLiteral("/show/opening"));
    EXPECT_TRUE(composer->addressDraft().manuallyEdited);
    const auto& steps = composer->draft().steps;
    EXPECT_EQ(steps.at(0).standard()->address, QStringLiteral("/keynote/next"));
    EXPECT_EQ(steps.at(1).script()->address(), QStringLiteral("/show/opening"));
    EXPECT_FALSE(steps.at(1).script()->isApproved());

    composer->save();
    EXPECT_EQ(composer->error(), QStringLiteral("Review each script before enabling this mapping."));
    EXPECT_TRUE(savedIDs.isEmpty());
    composer->setEnabled(false);
    composer->save();
    EXPECT_EQ(savedIDs, QList<QUuid>{composer->draft().id});
    ASSERT_EQ(model->settings().sequences().size(), 1);
    EXPECT_EQ(model->settings().sequences().front().address, QStringLiteral("/show/opening"));
}

TEST_F(ComposerTest, SavingAOneStepMappingStoresAPlainMappingUnderTheDraftsID) {
    open();
    add(keynoteStep(Action::keynoteNext, "/stage/next"));
    composer->save();
    EXPECT_EQ(composer->error(), QString());
    ASSERT_EQ(savedIDs, QList<QUuid>{composer->draft().id});
    const auto& mappings = model->settings().mappings;
    const auto stored = std::find_if(mappings.cbegin(), mappings.cend(),
                                     [this](const Mapping& mapping) { return mapping.id == savedIDs.front(); });
    ASSERT_NE(stored, mappings.cend());
    EXPECT_EQ(stored->address, QStringLiteral("/stage/next"));
    EXPECT_EQ(stored->displayName, QStringLiteral("Impress Next"));
    EXPECT_TRUE(model->settings().sequences().isEmpty());
}

TEST_F(ComposerTest, AFailedSaveKeepsTheDraftAndShowsTheModelsSentence) {
    storeAddresses({"/keynote/next"});
    open();
    composer->editAddress(QStringLiteral("/keynote/next"));
    add(keynoteStep(Action::keynotePrevious, "/keynote/previous"));
    const auto before = composer->draft();
    composer->save();
    EXPECT_FALSE(composer->error().isEmpty());
    EXPECT_EQ(composer->draft(), before);
    EXPECT_TRUE(savedIDs.isEmpty());
}

TEST_F(ComposerTest, TestingOneStepRunsACopyUnderTheMappingsNameAndAddress) {
    open(std::nullopt, std::nullopt, true);
    composer->setName(QStringLiteral("Opening"));
    add(keynoteStep());
    add(waitStep(1));
    add(waitStep(700)); // out of range: the whole mapping fails, the third step alone too
    composer->test();
    EXPECT_EQ(composer->error(), QStringLiteral("Wait must be from 0.1 to 60 seconds."));
    EXPECT_TRUE(model->cues().isEmpty());

    composer->test(composer->draft().steps.at(1).id());
    EXPECT_EQ(composer->error(), QString());
    ASSERT_EQ(model->cues().size(), 1);
    const auto& cue = model->cues().front();
    EXPECT_EQ(cue.address, QStringLiteral("/show/sequence"));
    EXPECT_EQ(cue.name, QStringLiteral("Opening"));
    ASSERT_EQ(cue.steps.size(), 1);
    EXPECT_EQ(cue.steps.front().title, QStringLiteral("Wait"));
    EXPECT_TRUE(model->settings().sequences().isEmpty()); // nothing is saved
}

struct SlideCase {
    const char* name;
    QString text;
    bool blocked;
};

class ComposerSlide : public ComposerTest, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(ComposerSlide, TheTestSlideIsAPositiveNumberOrNone) {
    open();
    add(keynoteStep(Action::keynoteGoto, "/keynote/goto"));
    EXPECT_TRUE(composer->showsSlide());
    EXPECT_EQ(composer->slide(), QStringLiteral("1"));
    composer->setSlide(GetParam().text);
    composer->test();
    EXPECT_EQ(composer->error(), QString());
    ASSERT_EQ(model->cues().size(), 1);
    settle();
    const auto& cue = model->cues().front();
    if (GetParam().blocked) {
        EXPECT_EQ(cue.status, CueActivity::Status::blocked);
        EXPECT_EQ(cue.detail, QStringLiteral("Supply a positive slide number."));
    } else {
        EXPECT_NE(cue.status, CueActivity::Status::blocked);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ComposerSlide,
                         ::testing::Values(SlideCase{"letters", "abc", true}, SlideCase{"zero", "0", true},
                                           SlideCase{"negative", "-3", true}, SlideCase{"spaced", " 12 ", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposerTest, AnUnapprovedScriptPassesTheSheetAndIsBlockedByTheModel) {
    open(std::nullopt, std::nullopt, true);
    composer->setName(QStringLiteral("Show"));
    auto script = approvedScript(QStringLiteral("Lights"), QStringLiteral("/show/sequence"));
    script.setSource(QStringLiteral("echo changed"));
    add(script);
    composer->test();
    EXPECT_EQ(composer->error(), QString());
    ASSERT_EQ(model->cues().size(), 1);
    EXPECT_EQ(model->cues().front().status, CueActivity::Status::blocked);
    EXPECT_EQ(model->cues().front().detail,
              QStringLiteral("Approve Lights in the editor before running this sequence."));
}

} // namespace
