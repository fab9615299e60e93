#include "Pages/Builder/State/GuidedBuilderState.hpp"

#include "Platform/Clock.hpp"
#include "Platform/Platform.hpp"

#include "VarnelCore/OSC.hpp"
#include "VarnelCore/Text.hpp"

#include <cmath>

// Validation, the entries a choice produces, Test and Save, and the approval of a generated script.

namespace {

// The model writes a test's lines as "Running <label>.", "Completed <label>." and "<label> · <detail>": the label
// stands whole, followed by the end, a full stop or a space, so "Test · A" does not claim a line of "Test · AB".
bool mentions(const QString& text, const QString& label) {
    for (qsizetype at = text.indexOf(label); at >= 0; at = text.indexOf(label, at + 1)) {
        const qsizetype end = at + label.size();
        if (end == text.size() || text[end] == QLatin1Char('.') || text[end] == QLatin1Char(' '))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> GuidedBuilderState::parameterIssue() const {
    using Kind = Outcome::Kind;
    switch (m_outcome.kind) {
    case Kind::choose:
    case Kind::open:
        return std::nullopt;
    case Kind::builtIn: {
        const Action action = m_outcome.action;
        if (isSpotify(action) && !isFadeInRange())
            return QStringLiteral("Enter a fade duration from 0 to 10 seconds.");
        if (action == Action::spotifyTrack && !spotifyURI(action, m_spotifyContent))
            return QStringLiteral("Enter a Spotify track link or URI.");
        if (action == Action::spotifyPlaylist && !spotifyURI(action, m_spotifyContent))
            return QStringLiteral("Enter a Spotify playlist link or URI.");
        if (action == Action::keynoteGoto && m_fixedSlide && !Mapping::slideNumber(m_slide))
            return QStringLiteral("Enter a positive fixed slide number.");
        if (action == Action::keynotePresentation && !m_keynoteFile)
            return QStringLiteral("Choose a local presentation (.odp, .pptx, .ppt or .key).");
        return std::nullopt;
    }
    case Kind::native: {
        const auto selected = app();
        const auto command = nativeCommand();
        if (!selected || !command)
            return QStringLiteral("Choose an available app command.");
        try {
            command->generate(selected->bundleID, m_values);
        } catch (const InvalidSettings& error) {
            return error.message();
        }
        return std::nullopt;
    }
    case Kind::keyboard:
        if (!m_shortcut)
            return QStringLiteral("Record a keyboard shortcut.");
        return std::nullopt;
    case Kind::menu:
        if (m_menuPath.isEmpty())
            return QStringLiteral("Choose a menu item.");
        for (const auto& choice : m_menus) {
            if (choice.path == m_menuPath && !choice.enabled)
                return QStringLiteral("The selected command is currently unavailable.");
        }
        return std::nullopt;
    case Kind::file:
        if (!m_file)
            return QStringLiteral("Choose a file.");
        return std::nullopt;
    case Kind::url:
        if (!VisualAction::suggestedWebURL(m_website))
            return QStringLiteral("Enter a valid HTTP or HTTPS address.");
        return std::nullopt;
    case Kind::shortcut:
        if (!request(Action::shortcut, m_shortcutName, std::nullopt, false))
            return QStringLiteral("Enter a shortcut name.");
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> GuidedBuilderState::validationMessage() const {
    if (auto issue = parameterIssue())
        return issue;
    const QString nameSentence = QStringLiteral("Enter a mapping name of up to 128 UTF-8 bytes.");
    if (Text::trimmed(m_name).isEmpty() || Text::utf8Length(m_name) > nameBytes)
        return nameSentence;
    if (!OSC::isAddress(m_address))
        return QStringLiteral("Enter an OSC address beginning with /.");
    return std::nullopt;
}

std::optional<ScriptCommand> GuidedBuilderState::nativeCommand() const {
    if (!m_outcome.is(Outcome::Kind::native))
        return std::nullopt;
    for (const auto& command : m_appCommands) {
        if (command.id == m_outcome.commandID)
            return command;
    }
    return std::nullopt;
}

std::optional<QString> GuidedBuilderState::scriptPreview() const {
    const auto selected = app();
    const auto command = nativeCommand();
    if (!selected || !command)
        return std::nullopt;
    try {
        return nativeAction(*command, *selected).source();
    } catch (const InvalidSettings&) {
        return std::nullopt;
    }
}

void GuidedBuilderState::reviewInAdvanced() {
    const auto selected = app();
    const auto command = nativeCommand();
    if (!selected || !command)
        return;
    try {
        const auto action = nativeAction(*command, *selected);
        if (m_inputs.reviewScript)
            m_inputs.reviewScript(action);
    } catch (const InvalidSettings& error) {
        m_feedback = error.message();
        emit changed();
    }
}

std::optional<Mapping> GuidedBuilderState::standardEntry() const {
    const bool appleShortcut = m_outcome.is(Outcome::Kind::shortcut);
    if (!appleShortcut && !m_outcome.is(Outcome::Kind::builtIn))
        return std::nullopt;
    const Action action = appleShortcut ? Action::shortcut : m_outcome.action;
    Mapping mapping(m_address, action);
    mapping.id = m_mappingID;
    mapping.displayName = m_name;
    mapping.setEnabled(m_enabled);
    if (appleShortcut) {
        mapping.shortcut = m_shortcutName;
        return mapping;
    }
    if (action == Action::keynoteGoto && m_fixedSlide)
        mapping.fixedSlide = m_slide;
    mapping.fadeTenths = fadeTenths();
    if (isSpecificSpotify(action))
        mapping.spotifyContent = spotifyURI(action, m_spotifyContent);
    if (action == Action::keynotePresentation && m_keynoteFile) {
        mapping.presentationPath = m_keynoteFile->toLocalFile();
        mapping.presentationBookmark = m_keynoteBookmark;
    }
    return mapping;
}

std::optional<VisualAction> GuidedBuilderState::visualEntry() const {
    using Kind = Outcome::Kind;
    const auto selected = app();
    if (!selected)
        return std::nullopt;
    VisualAction::Operation operation;
    switch (m_outcome.kind) {
    case Kind::open:
        operation = VisualAction::OpenApp{};
        break;
    case Kind::keyboard:
        if (!m_shortcut)
            return std::nullopt;
        operation = VisualAction::Keyboard{*m_shortcut};
        break;
    case Kind::menu:
        operation = VisualAction::Menu{m_menuPath};
        break;
    case Kind::file:
        if (!m_file)
            return std::nullopt;
        operation = VisualAction::File{*m_file};
        break;
    case Kind::url: {
        const auto url = VisualAction::suggestedWebURL(m_website);
        if (!url)
            return std::nullopt;
        operation = VisualAction::Web{*url};
        break;
    }
    default:
        return std::nullopt;
    }
    VisualAction action(m_name, m_address, selected->bundleID, std::move(operation));
    action.id = m_mappingID;
    action.enabled = m_enabled;
    return action;
}

LocalAction GuidedBuilderState::nativeAction(const ScriptCommand& command, const AutomationApp& app) const {
    LocalAction action;
    for (const auto& stored : m_model.settings().localActions()) {
        if (stored.id() == m_mappingID) {
            action = stored;
            break;
        }
    }
    // Each setter withdraws the approval when what runs changes (identity, address, language, script).
    action.setId(m_mappingID);
    action.setName(m_name);
    action.setAddress(m_address);
    action.setEnabled(m_enabled);
    action.setLanguage(LocalAction::Language::appleScript);
    action.setSource(command.generate(app.bundleID, m_values));
    return action;
}

void GuidedBuilderState::run(bool test) {
    using Kind = Outcome::Kind;
    const auto selected = app();
    if (!selected || m_outcome.is(Kind::choose))
        return;
    switch (m_outcome.kind) {
    case Kind::native: {
        const auto command = nativeCommand();
        if (!command)
            return;
        try {
            auto action = nativeAction(*command, *selected);
            action.validate();
            m_approval = Approval{std::move(action), test};
            m_showingApproval = true;
        } catch (const InvalidSettings& error) {
            m_feedback = error.message();
        }
        emit changed();
        return;
    }
    case Kind::open:
    case Kind::keyboard:
    case Kind::menu:
    case Kind::file:
    case Kind::url: {
        const auto action = visualEntry();
        if (!action)
            return;
        if (!test) {
            if (m_inputs.saveStep)
                m_inputs.saveStep(MappingRow(*action));
            return;
        }
        m_testStarted = platform().clock().wallNow();
        try {
            submitted(m_model.testVisualAction(*action), QStringLiteral("Test queued."));
        } catch (const InvalidSettings& error) {
            submitted({.label = {}, .refusal = error.message()}, {});
        }
        return;
    }
    default:
        if (const auto mapping = standardEntry()) {
            try {
                runMapping(*mapping, test);
            } catch (const InvalidSettings& error) {
                m_feedback = error.message();
                emit changed();
            }
        }
        return;
    }
}

void GuidedBuilderState::runMapping(const Mapping& mapping, bool test) {
    if (!test) {
        if (m_inputs.saveStep)
            m_inputs.saveStep(MappingRow(mapping));
        return;
    }
    const auto slide = Mapping::slideNumber(m_slide);
    if (!mapping.request(slide, false))
        throw InvalidSettings(QStringLiteral("Enter a positive slide number."));
    m_testStarted = platform().clock().wallNow();
    const bool returnToZEDI = m_model.settings().returnToZEDIAfterPresentation();
    submitted(m_model.test(mapping, slide, returnToZEDI), QStringLiteral("Test requested."));
}

void GuidedBuilderState::submitted(const VarnelModel::TestSubmission& submission, const QString& queuedText) {
    if (submission.queued()) {
        m_testLabel = submission.label;
        m_feedback = queuedText;
    } else {
        // Nothing of this test will be logged: its refusal is the result, not an earlier test's line.
        m_testStarted.reset();
        m_testLabel.reset();
        m_feedback = *submission.refusal;
    }
    emit changed();
}

std::optional<LogEntry> GuidedBuilderState::feedbackLine() const {
    if (!m_testStarted || !m_testLabel)
        return std::nullopt;
    for (const auto& entry : m_model.log()) {
        if (entry.time < *m_testStarted)
            continue;
        if (mentions(entry.text, *m_testLabel))
            return entry;
    }
    return std::nullopt;
}

void GuidedBuilderState::approve() {
    if (!m_approval) {
        dismissApproval();
        return;
    }
    auto action = m_approval->action;
    const bool test = m_approval->test;
    try {
        action.approve();
        if (test) {
            m_testStarted = platform().clock().wallNow();
            submitted(m_model.testLocalAction(action), QStringLiteral("Test queued."));
        } else if (m_inputs.saveStep) {
            m_inputs.saveStep(MappingRow(action));
        }
    } catch (const InvalidSettings& error) {
        m_feedback = error.message();
    }
    dismissApproval();
}

void GuidedBuilderState::dismissApproval() {
    m_showingApproval = false;
    m_approval.reset();
    emit changed();
}
