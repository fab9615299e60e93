#include "Pages/Composer/WaitEditor.hpp"

#include "Pages/Composer/StepperField.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProminentButton.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

WaitEditor::WaitEditor(std::optional<SequenceStep> step, std::function<void(const SequenceStep&)> save, QWidget* parent)
    : ComposerSheet(parent), m_state(std::move(step)), m_save(std::move(save)), m_seconds(new StepperField(this)),
      m_saveButton(new ProminentButton(QStringLiteral("Save Action"), this)) {
    setObjectName(QStringLiteral("waitEditor"));
    setWindowTitle(QStringLiteral("Wait"));
    setFixedWidth(340);

    auto* title = new ProductLabel(QStringLiteral("Wait"), ProductFont::title2, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    m_seconds->setObjectName(QStringLiteral("waitStepper"));
    m_seconds->field()->setObjectName(QStringLiteral("waitSeconds"));
    m_seconds->field()->setPlaceholderText(QStringLiteral("Seconds"));
    m_seconds->setAccessibleName(QStringLiteral("Seconds"));
    // The field inside is in the accessibility tree as well (it has a name of its own), and says the same.
    m_seconds->field()->setAccessibleName(QStringLiteral("Seconds"));
    m_seconds->setFixedWidth(96);
    // The spin box's own signal: on Return it comes before the dialog presses its default button, while the field's
    // edit flag is already cleared.
    connect(m_seconds, &QAbstractSpinBox::editingFinished, this, &WaitEditor::commitTyped);
    // One tenth a click or an Up/Down key, within the range the state keeps.
    connect(m_seconds, &StepperField::stepRequested, this, [this](int steps) {
        m_state.commit(m_seconds->field()->text(), locale());
        m_state.step(steps);
    });

    auto* seconds = new ProductLabel(QStringLiteral("Seconds"), this);
    seconds->setBuddy(m_seconds);
    auto* field = new QHBoxLayout;
    field->setSpacing(8);
    field->addWidget(seconds);
    field->addWidget(m_seconds);
    field->addStretch(1);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelWait"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_saveButton->setObjectName(QStringLiteral("saveWait"));
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        // A typed entry counts even when Return was not pressed first.
        commitTyped();
        if (m_save)
            m_save(m_state.finished());
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_saveButton);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    column->addWidget(title);
    column->addLayout(field);
    column->addLayout(buttons);

    connect(&m_state, &WaitEditorState::changed, this, &WaitEditor::refresh);
    refresh();
}

void WaitEditor::changeEvent(QEvent* event) {
    ComposerSheet::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        refresh();
}

void WaitEditor::commitTyped() {
    if (m_seconds->field()->text() != m_state.text(locale()))
        m_state.commit(m_seconds->field()->text(), locale());
}

void WaitEditor::refresh() {
    m_seconds->field()->setText(m_state.text(locale()));
    m_seconds->field()->setModified(false);
    m_seconds->setStepsEnabled(m_state.canStep(+1), m_state.canStep(-1));
}

WaitEditor::~WaitEditor() {
    // The child widgets go first, while the state they report to still exists: a focused field reports its edit
    // as it goes.
    ComposerSheet::deleteChildWidgets();
}
