#include "screens/Screens.hpp"

#include "Engine/MappingRow.hpp"
#include "Pages/Composer/MappingComposer.hpp"
#include "Pages/Composer/ScriptApprovalDialog.hpp"
#include "Pages/Composer/State/LocalScriptEditorState.hpp"
#include "Pages/Composer/StepComposer.hpp"
#include "Pages/Composer/WaitEditor.hpp"

namespace {

// The walk-in sequence with a script and a slide step added, as a user would compose it.
SequenceMapping composedShow(VarnelModel& model) {
    SequenceMapping show = model.settings().sequences().front();
    LocalAction lights;
    lights.setName(QStringLiteral("House lights to 40 %"));
    lights.setAddress(show.address);
    lights.setLanguage(LocalAction::Language::shell);
    lights.setSource(QStringLiteral("echo 'house 40' | nc -q1 lights.local 7000"));
    lights.setEnabled(true);
    lights.approve();
    show.steps.append(lights);
    show.steps.append(Mapping(QStringLiteral("/show/walk-in/goto"), Action::keynoteGoto));
    return show;
}

LocalAction reviewedScript() {
    LocalAction script;
    script.setName(QStringLiteral("Dim the stage"));
    script.setAddress(QStringLiteral("/show/dim"));
    script.setLanguage(LocalAction::Language::shell);
    script.setSource(
        QStringLiteral("#!/bin/sh\n# <b>markup stays text</b>\necho 'stage 20' | nc -q1 lights.local 7000\n"
                       "printf 'dimmed'\r# not a comment to sh\n"
                       "curl -s 'http://desk.local/api/scene?stage=20&fade=3&notify=stage-manager' --retry 3\n"));
    script.setEnabled(true);
    return script;
}

std::vector<ScreenShot> composerShots() {
    std::vector<ScreenShot> shots;
    shots.push_back(
        {"composer-sequence", MappingComposer::idealSheetSize, [](ScreenContext& context) -> std::unique_ptr<QWidget> {
             auto composer = std::make_unique<MappingComposer>(
                 context.model(), MappingRow(composedShow(context.model())), std::nullopt, false, [](QUuid) {},
                 nullptr);
             composer->state().setUp();
             return composer;
         }});
    shots.push_back(
        {"composer-new", MappingComposer::minimumSheetSize, [](ScreenContext& context) -> std::unique_ptr<QWidget> {
             auto composer = std::make_unique<MappingComposer>(
                 context.model(), std::nullopt, std::nullopt, true, [](QUuid) {}, nullptr);
             composer->state().setUp();
             composer->state().setName(QStringLiteral("   "));
             composer->state().test();
             return composer;
         }});
    shots.push_back({"composer-step-script", QSize(680, 640), [](ScreenContext& context) -> std::unique_ptr<QWidget> {
                         StepComposerState::Inputs inputs;
                         inputs.stepAddress = QStringLiteral("/show/dim");
                         inputs.suggestStepAddress = [&context](const QString& base) {
                             return context.model().suggestedAddress(base);
                         };
                         auto sheet = std::make_unique<StepComposer>(context.model(), std::move(inputs), nullptr);
                         sheet->state().customScript();
                         sheet->state().scriptEditor()->setSource(reviewedScript().source());
                         sheet->state().scriptEditor()->request(LocalScriptEditorState::Intent::save);
                         sheet->state().scriptEditor()->cancelApproval();
                         return sheet;
                     }});
    shots.push_back({"composer-step-builder", QSize(680, 640), [](ScreenContext& context) -> std::unique_ptr<QWidget> {
                         StepComposerState::Inputs inputs;
                         inputs.stepAddress = QStringLiteral("/show/dim");
                         return std::make_unique<StepComposer>(context.model(), std::move(inputs), nullptr);
                     }});
    shots.push_back({"composer-wait", QSize(), [](ScreenContext&) -> std::unique_ptr<QWidget> {
                         return std::make_unique<WaitEditor>(
                             SequenceStep(SequenceStep::Wait{QUuid::createUuid(), 37}), [](const SequenceStep&) {},
                             nullptr);
                     }});
    shots.push_back({"composer-approval", QSize(520, 380), [](ScreenContext& context) -> std::unique_ptr<QWidget> {
                         LocalAction draft = reviewedScript();
                         LocalScriptEditorState editor(context.model(), draft, {});
                         editor.request(LocalScriptEditorState::Intent::save);
                         return std::make_unique<ScriptApprovalDialog>(editor.approval()->action, editor.dialogTitle(),
                                                                       editor.dialogMessage(), editor.approveTitle(),
                                                                       nullptr);
                     }});
    return shots;
}

} // namespace

QUORVEL_SCREENS(Composer, composerShots());
