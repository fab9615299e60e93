#pragma once

#include "Pages/Composer/ComposerSheet.hpp"
#include "Pages/Composer/State/WaitEditorState.hpp"

#include <functional>
#include <optional>

class QPushButton;
class StepperField;

// The sheet that sets one wait's length: a "Seconds" field in the user's locale with a stepper of one tenth. It
// hands the wait to `save` and leaves closing to its host.
class WaitEditor final : public ComposerSheet {
    Q_OBJECT

public:
    WaitEditor(std::optional<SequenceStep> step, std::function<void(const SequenceStep&)> save,
               QWidget* parent = nullptr);
    ~WaitEditor() override;

    WaitEditorState& state() { return m_state; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void commitTyped();
    void refresh();

    WaitEditorState m_state;
    std::function<void(const SequenceStep&)> m_save;
    StepperField* m_seconds;
    QPushButton* m_saveButton;
};
