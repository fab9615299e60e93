#pragma once

#include "Engine/MappingRow.hpp"
#include "Executors/AppDiscovery.hpp"
#include "Pages/Composer/State/LocalScriptEditorState.hpp"

#include "VarnelCore/LocalAction.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class VarnelModel;

// The sheet that makes one step with the guided builder or the local script editor. The builder stays, with all
// its state, under the script editor while a script is written; the script editor exists exactly while `advanced`
// holds a script. Whatever either finishes goes to the host's saveStep; the sheet never closes itself. Main thread;
// every change emits changed().
class StepComposerState : public QObject {
    Q_OBJECT

public:
    struct Inputs {
        // The step being changed, as a row (never a sequence); none when a step is added.
        std::optional<MappingRow> initial = {};
        std::optional<QString> preferredBundleID = {};
        // The mapping's address when the sheet opened.
        QString stepAddress = {};
        // The host's address for a new step's base address; empty while the step may not set the mapping's address.
        std::function<QString(const QString&)> suggestStepAddress = {};
        std::function<void(const MappingRow&)> saveStep = {};
        // The installed application for a bundle identifier; AppDiscovery::resolve when empty.
        std::function<std::optional<AutomationApp>(const QString&)> resolve = {};
    };

    static inline const QString customScriptName = QStringLiteral("Custom Script");

    StepComposerState(VarnelModel& model, Inputs inputs, QObject* parent = nullptr);
    ~StepComposerState() override;

    // Opens a script step in the script editor at once; once, when the sheet is shown.
    void show();

    VarnelModel& model() const { return m_model; }
    const Inputs& inputs() const { return m_inputs; }

    QString heading() const;
    // The builder is there unless a script step is being changed.
    bool hasBuilder() const;
    // "Custom Script…" is offered only while a step is added.
    bool offersCustomScript() const { return !m_inputs.initial.has_value(); }
    // "Back to App Actions" returns to the builder, when there is one.
    bool offersBackToBuilder() const { return hasBuilder(); }

    const std::optional<LocalAction>& advanced() const { return m_advanced; }
    // The editor of `advanced`; null while there is none.
    LocalScriptEditorState* scriptEditor() const { return m_editor.get(); }

    // "Custom Script…": a new enabled, unapproved script at the address the host proposes.
    void customScript();
    // The builder's "Review in Advanced": the script as the builder assembled it.
    void reviewScript(const LocalAction& script);
    // "Back to App Actions": the script is discarded and the builder shows again as it was left.
    void backToBuilder();

signals:
    void changed();

private:
    void setAdvanced(std::optional<LocalAction> script);

    VarnelModel& m_model;
    Inputs m_inputs;
    bool m_shown = false;
    std::optional<LocalAction> m_advanced;
    std::unique_ptr<LocalScriptEditorState> m_editor;
};
