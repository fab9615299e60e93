#pragma once

#include "Pages/Composer/ComposerSheet.hpp"
#include "Pages/Composer/State/StepComposerState.hpp"

#include <QPointer>

class LocalScriptEditor;
class ProductLabel;
class QPushButton;
class QStackedLayout;

// The step sheet for every step but a wait: the guided builder layer and, over it while a script is written, the
// script layer. The builder layer is hidden, not destroyed, under the script layer, so its choices survive. The
// sheet hands finished steps to the host and never closes itself after one.
class StepComposer final : public ComposerSheet {
    Q_OBJECT

public:
    StepComposer(VarnelModel& model, StepComposerState::Inputs inputs, QWidget* parent = nullptr);
    ~StepComposer() override;

    StepComposerState& state() { return m_state; }
    // The guided builder's layer and the script layer (null while no script is written).
    QWidget* builderLayer() const { return m_builderLayer; }
    QWidget* scriptLayer() const { return m_scriptLayer; }
    // Why the host did not take the finished step; empty hides the line.
    void setRefusal(const QString& text);

private:
    QWidget* makeBuilderLayer();
    QWidget* makeScriptLayer();
    void refresh();

    StepComposerState m_state;
    QStackedLayout* m_layers;
    QWidget* m_builderLayer = nullptr;
    QPointer<QWidget> m_scriptLayer;
    ProductLabel* m_refusal;
};
