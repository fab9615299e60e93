#include "Pages/Composer/WaitEditor.hpp"

#include "Pages/Composer/ProminentButton.hpp"
#include "ViewKit/ProductLabel.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

WaitEditor::WaitEditor(std::optional<SequenceStep> step, std::function<void(const SequenceStep&)> save, QWidget* parent)
    : ComposerSheet(parent), m_state(std::move(step)), m_save(std::move(save)), m_seconds(new QLineEdit(this)),
      m_up(new QToolButton(this)), m_down(new QToolButton(this)),
      m_saveButton(new ProminentButton(QStringLiteral("Save Action"), this)) {
    setObjectName(QStringLiteral("waitEditor"));
    setWindowTitle(QStringLiteral("Wait"));
    setFixedWidth(340);

    auto* title = new ProductLabel(QStringLiteral("Wait"), ProductFont::title2, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    m_seconds->setObjectName(QStringLiteral("waitSeconds"));
    m_seconds->setPlaceholderText(QStringLiteral("Seconds"));
    m_seconds->setAccessibleName(QStringLiteral("Seconds"));
    m_seconds->setFixedWidth(72);
    connect(m_seconds, &QLineEdit::editingFinished, this, [this] { m_state.commit(m_seconds->text(), locale()); });

    m_up->setObjectName(QStringLiteral("waitIncrement"));
    m_up->setArrowType(Qt::UpArrow);
    m_up->setAccessibleName(QStringLiteral("Increase"));
    m_down->setObjectName(QStringLiteral("waitDecrement"));
    m_down->setArrowType(Qt::DownArrow);
    m_down->setAccessibleName(QStringLiteral("Decrease"));
    for (auto* arrow : {m_up, m_down}) {
        arrow->setFixedSize(18, 13);
        arrow->setAutoRepeat(true);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { m_state.step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { m_state.step(-1); });

    auto* stepper = new QVBoxLayout;
    stepper->setSpacing(0);
    stepper->addWidget(m_up);
    stepper->addWidget(m_down);
    auto* field = new QHBoxLayout;
    field->setSpacing(6);
    field->addWidget(new ProductLabel(QStringLiteral("Seconds"), this));
    field->addWidget(m_seconds);
    field->addLayout(stepper);
    field->addStretch(1);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelWait"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_saveButton->setObjectName(QStringLiteral("saveWait"));
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        // A typed entry counts even when Return was not pressed first.
        if (m_seconds->isModified())
            m_state.commit(m_seconds->text(), locale());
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

void WaitEditor::refresh() {
    m_seconds->setText(m_state.text(locale()));
    m_seconds->setModified(false);
    m_up->setEnabled(m_state.canStep(+1));
    m_down->setEnabled(m_state.canStep(-1));
}

WaitEditor::~WaitEditor() {
    // The child widgets go first, while the state they report to still exists: a focused field reports its edit
    // as it goes.
    ComposerSheet::deleteChildWidgets();
}
