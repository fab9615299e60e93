#include "Pages/Composer/State/StepComposerState.hpp"

#include "ComposerFixture.hpp"

namespace {

class StepComposerTest : public ComposerTest {
protected:
    QList<MappingRow> saved;
    QStringList bases;
    std::unique_ptr<StepComposerState> step;

    void TearDown() override {
        step.reset();
        ComposerTest::TearDown();
    }

    StepComposerState& openStep(std::optional<MappingRow> initial, std::optional<QString> bundleID = std::nullopt,
                                bool suggests = true) {
        if (!model)
            makeModel();
        StepComposerState::Inputs inputs;
        inputs.initial = std::move(initial);
        inputs.preferredBundleID = std::move(bundleID);
        inputs.stepAddress = QStringLiteral("/show/step");
        if (suggests) {
            inputs.suggestStepAddress = [this](const QString& base) {
                bases.append(base);
                return model->suggestedAddress(base);
            };
        }
        inputs.saveStep = [this](const MappingRow& row) { saved.append(row); };
        inputs.resolve = [this](const QString& id) -> std::optional<AutomationApp> {
            if (!installed.contains(id))
                return std::nullopt;
            return installed.value(id);
        };
        step = std::make_unique<StepComposerState>(*model, std::move(inputs));
        step->show();
        return *step;
    }
};

struct CustomScript {
    const char* name;
    std::optional<QString> bundleID;
    bool suggests;
    QString base;
    QString address;
};

class StepCustomScript : public StepComposerTest, public ::testing::WithParamInterface<CustomScript> {};

TEST_P(StepCustomScript, MakesAnEnabledUnapprovedScriptAtTheHostsAddress) {
    const auto& param = GetParam();
    storeAddresses({"/mapping/script"});
    installed.insert("org.example.photo", AutomationApp{{}, "Photo Editor", "org.example.photo", std::nullopt});
    openStep(std::nullopt, param.bundleID, param.suggests);
    EXPECT_EQ(step->heading(), QStringLiteral("Add Action"));
    EXPECT_TRUE(step->offersCustomScript());
    EXPECT_EQ(step->scriptEditor(), nullptr);

    step->customScript();
    ASSERT_TRUE(step->advanced().has_value());
    const auto& script = *step->advanced();
    EXPECT_EQ(script.name(), QStringLiteral("Custom Script"));
    EXPECT_EQ(script.language(), LocalAction::Language::shell);
    EXPECT_EQ(script.source(), QString());
    EXPECT_TRUE(script.enabled());
    EXPECT_FALSE(script.isApproved());
    EXPECT_EQ(script.address(), param.address);
    EXPECT_EQ(bases, param.suggests ? QStringList{param.base} : QStringList{});
    EXPECT_NE(step->scriptEditor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, StepCustomScript,
    ::testing::Values(CustomScript{"general", std::nullopt, true, "/mapping/script", "/mapping/script-2"},
                      CustomScript{"keynote", "libreoffice-impress", true, "/keynote/script", "/keynote/script"},
                      CustomScript{"installed", "org.example.photo", true, "/photo-editor/script",
                                   "/photo-editor/script"},
                      // Not installed: the identifier alone does not name it.
                      CustomScript{"missing", "org.example.lights", true, "/mapping/script", "/mapping/script-2"},
                      CustomScript{"noSuggestion", std::nullopt, false, "", "/show/step"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StepComposerTest, BackToTheBuilderDiscardsTheScriptAndTheNextOneStartsAfresh) {
    openStep(std::nullopt);
    step->customScript();
    step->scriptEditor()->setSource(QStringLiteral("display dialog \"hi\""));
    step->backToBuilder();
    EXPECT_EQ(step->advanced(), std::nullopt);
    EXPECT_EQ(step->scriptEditor(), nullptr);
    step->customScript();
    EXPECT_EQ(step->advanced()->source(), QString());
    EXPECT_EQ(step->scriptEditor()->feedback(), QString());
}

struct OpenedScript {
    const char* name;
    QString address;
    bool approved;
};

class StepOpensScript : public StepComposerTest, public ::testing::WithParamInterface<OpenedScript> {};

TEST_P(StepOpensScript, AScriptStepOpensInTheEditorAtTheMappingsAddress) {
    const auto script = approvedScript(QStringLiteral("Lights"), GetParam().address);
    openStep(MappingRow(script));
    EXPECT_EQ(step->heading(), QStringLiteral("Edit Action"));
    EXPECT_FALSE(step->hasBuilder());
    EXPECT_FALSE(step->offersCustomScript());
    EXPECT_FALSE(step->offersBackToBuilder());
    ASSERT_TRUE(step->advanced().has_value());
    EXPECT_EQ(step->advanced()->address(), QStringLiteral("/show/step"));
    EXPECT_EQ(step->advanced()->isApproved(), GetParam().approved);
    step->backToBuilder(); // not offered: the script stays
    EXPECT_TRUE(step->advanced().has_value());
}

INSTANTIATE_TEST_SUITE_P(Addresses, StepOpensScript,
                         ::testing::Values(OpenedScript{"same", "/show/step", true},
                                           OpenedScript{"moved", "/show/elsewhere", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StepComposerTest, AStandardStepKeepsTheBuilderAndReachesTheScriptOnlyThroughReview) {
    openStep(MappingRow(Mapping(QStringLiteral("/keynote/next"), Action::keynoteNext)));
    EXPECT_TRUE(step->hasBuilder());
    EXPECT_FALSE(step->offersCustomScript());
    step->customScript();
    EXPECT_EQ(step->advanced(), std::nullopt);

    const auto reviewed = approvedScript(QStringLiteral("Generated"), QStringLiteral("/keynote/show"));
    step->reviewScript(reviewed);
    EXPECT_EQ(step->advanced(), reviewed); // approval and address as assembled
    EXPECT_TRUE(step->offersBackToBuilder());
    step->scriptEditor()->request(LocalScriptEditorState::Intent::save);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.front().local()->name(), QStringLiteral("Generated"));
}

} // namespace
