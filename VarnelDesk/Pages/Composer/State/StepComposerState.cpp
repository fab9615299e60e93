#include "Pages/Composer/State/StepComposerState.hpp"

#include "Pages/Builder/State/MappingAddressSuggestion.hpp"

StepComposerState::StepComposerState(VarnelModel& model, Inputs inputs, QObject* parent)
    : QObject(parent), m_model(model), m_inputs(std::move(inputs)) {
    if (!m_inputs.resolve)
        m_inputs.resolve = [](const QString& bundleID) { return AppDiscovery::resolve(bundleID); };
}

StepComposerState::~StepComposerState() = default;

void StepComposerState::show() {
    if (m_shown)
        return;
    m_shown = true;
    if (const auto* script = m_inputs.initial ? m_inputs.initial->local() : nullptr) {
        LocalAction opened = *script;
        opened.setAddress(m_inputs.stepAddress); // a different address withdraws the approval
        setAdvanced(std::move(opened));
    }
}

QString StepComposerState::heading() const {
    return m_inputs.initial ? QStringLiteral("Edit Action") : QStringLiteral("Add Action");
}

bool StepComposerState::hasBuilder() const {
    return !(m_inputs.initial && m_inputs.initial->local());
}

void StepComposerState::customScript() {
    if (!offersCustomScript())
        return;
    LocalAction script;
    script.setName(customScriptName);
    // There is no osascript here: a script written by hand starts as the shell script this system can run.
    script.setLanguage(LocalAction::Language::shell);
    script.setEnabled(true);
    std::optional<QString> appName;
    if (m_inputs.preferredBundleID) {
        if (const auto app = m_inputs.resolve(*m_inputs.preferredBundleID))
            appName = app->name;
    }
    const QString base =
        MappingAddressSuggestion::base(appName, QStringLiteral("script"), std::nullopt, m_inputs.preferredBundleID);
    script.setAddress(m_inputs.suggestStepAddress ? m_inputs.suggestStepAddress(base) : m_inputs.stepAddress);
    setAdvanced(std::move(script));
}

void StepComposerState::reviewScript(const LocalAction& script) {
    setAdvanced(script);
}

void StepComposerState::backToBuilder() {
    if (hasBuilder())
        setAdvanced(std::nullopt);
}

void StepComposerState::setAdvanced(std::optional<LocalAction> script) {
    const bool wasPresent = m_advanced.has_value();
    m_advanced = std::move(script);
    if (!m_advanced) {
        m_editor.reset();
    } else if (!wasPresent) {
        // A fresh editor each time a script comes on screen: no pending approval, no feedback.
        m_editor = std::make_unique<LocalScriptEditorState>(m_model, *m_advanced, m_inputs.saveStep);
        connect(m_editor.get(), &LocalScriptEditorState::changed, this, &StepComposerState::changed);
    }
    emit changed();
}
