#include "Pages/Composer/LocalScriptEditor.hpp"

#include "Pages/Composer/ScriptApprovalDialog.hpp"
#include "Pages/Composer/State/LocalScriptEditorState.hpp"
#include "Pages/Composer/State/ScriptSourceEdit.hpp"
#include "ViewKit/PlainTitle.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProminentButton.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSyntaxHighlighter>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The stand-ins of characters that would show as nothing, tinted as the approval views tint their markers.
class StandInHighlighter final : public QSyntaxHighlighter {
public:
    StandInHighlighter(QTextDocument* document, const QWidget* view) : QSyntaxHighlighter(document), m_view(view) {}

protected:
    void highlightBlock(const QString& text) override {
        QTextCharFormat marker;
        marker.setForeground(ProductPalette::color(ProductPalette::violet, m_view->palette()));
        marker.setBackground(ProductPalette::color(ProductPalette::violetWash, m_view->palette()));
        marker.setFontWeight(QFont::Bold);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (ScriptSourceEdit::isStandIn(text.at(i)))
                setFormat(int(i), 1, marker);
        }
    }

private:
    const QWidget* m_view;
};

} // namespace

LocalScriptEditor::LocalScriptEditor(LocalScriptEditorState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_name(new QLineEdit(this)), m_language(new QComboBox(this)),
      m_source(new QPlainTextEdit(this)), m_test(new QPushButton(QStringLiteral("Test Action"), this)),
      m_save(new ProminentButton(QString(), this)), m_status(new ProductLabel(QString(), ProductFont::caption, this)),
      m_feedback(new ProductLabel(QString(), ProductFont::caption, this)),
      m_hiddenNotice(new ProductLabel(QString(), ProductFont::caption, this)),
      m_languageNotice(new ProductLabel(QString(), ProductFont::caption, this)),
      m_standIns(new StandInHighlighter(m_source->document(), m_source)) {
    setObjectName(QStringLiteral("localScriptEditor"));

    m_name->setObjectName(QStringLiteral("scriptName"));
    m_name->setPlaceholderText(QStringLiteral("Mapping name"));
    m_name->setAccessibleName(QStringLiteral("Mapping name"));
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setName(text); });

    m_language->setObjectName(QStringLiteral("scriptLanguage"));
    m_language->setAccessibleName(QStringLiteral("Language"));
    m_language->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const auto language : allLanguages())
        m_language->addItem(title(language), static_cast<int>(language));
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        m_state.setLanguage(static_cast<LocalAction::Language>(m_language->itemData(index).toInt()));
    });

    m_source->setObjectName(QStringLiteral("scriptSource"));
    m_source->setAccessibleName(QStringLiteral("Script source"));
    m_source->setFont(ProductFont::monospaced());
    m_source->setMinimumHeight(116);
    m_source->setTabChangesFocus(false);
    // Only what the user changes reaches the draft: the view holds stand-ins for the characters that would show as
    // nothing, and reading its text back whole would store the stand-ins.
    connect(m_source->document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        if (m_filling)
            return;
        const QString inserted = viewText().mid(position, added);
        m_state.setSource(ScriptSourceEdit::apply(m_state.draft().source(), position, removed, inserted));
    });
    m_languageNotice->setObjectName(QStringLiteral("languageNotice"));
    m_languageNotice->setColour(ProductPalette::warning);
    m_languageNotice->setWordWrap(true);
    m_hiddenNotice->setObjectName(QStringLiteral("hiddenCharactersNotice"));
    m_hiddenNotice->setColour(ProductPalette::secondary);
    m_hiddenNotice->setWordWrap(true);

    m_test->setObjectName(QStringLiteral("testScript"));
    m_test->setAutoDefault(false);
    connect(m_test, &QPushButton::clicked, this, [this] { m_state.request(LocalScriptEditorState::Intent::test); });
    m_save->setObjectName(QStringLiteral("saveScript"));
    connect(m_save, &QPushButton::clicked, this, [this] { m_state.request(LocalScriptEditorState::Intent::save); });
    m_status->setObjectName(QStringLiteral("scriptStatus"));
    m_status->setColour(ProductPalette::secondary);
    m_feedback->setObjectName(QStringLiteral("scriptFeedback"));
    m_feedback->setWordWrap(true);
    m_feedback->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(m_name, 1);
    top->addWidget(new ProductLabel(QStringLiteral("Language"), this));
    top->addWidget(m_language);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_test);
    buttons->addWidget(m_save);
    buttons->addWidget(m_status, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(top);
    column->addWidget(m_languageNotice);
    column->addWidget(new ProductLabel(QStringLiteral("Script source"), ProductFont::headline, this));
    column->addWidget(m_source, 1);
    column->addWidget(m_hiddenNotice);
    column->addLayout(buttons);
    column->addWidget(m_feedback);

    connect(&m_state, &LocalScriptEditorState::changed, this, &LocalScriptEditor::refresh);
    connect(&m_state, &LocalScriptEditorState::approvalRequested, this, &LocalScriptEditor::openApproval);
    refresh();
}

void LocalScriptEditor::refresh() {
    const auto& draft = m_state.draft();
    if (m_name->text() != draft.name())
        m_name->setText(draft.name());
    m_language->setCurrentIndex(m_language->findData(static_cast<int>(draft.language())));
    // Writing back what the user typed would move the cursor.
    if (const QString view = ScriptSourceEdit::viewForm(draft.source()); viewText() != view) {
        // A character typed that shows as nothing comes back as its stand-in; the caret stays where it was.
        const int caret = m_source->textCursor().position();
        m_filling = true;
        m_source->setPlainText(view);
        m_filling = false;
        QTextCursor cursor = m_source->textCursor();
        cursor.setPosition(std::min(caret, int(view.size())));
        m_source->setTextCursor(cursor);
    }
    const QString language = m_state.languageNotice();
    m_languageNotice->setText(language);
    m_languageNotice->setVisible(!language.isEmpty());
    const QString notice = m_state.hiddenCharactersNotice();
    m_hiddenNotice->setText(notice);
    m_hiddenNotice->setVisible(!notice.isEmpty());
    m_save->setText(plainTitle(m_state.saveTitle()));
    m_save->updateGeometry();
    m_status->setText(m_state.status());
    m_feedback->setText(m_state.feedback());
    m_feedback->setVisible(!m_state.feedback().isEmpty());
}

void LocalScriptEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        m_standIns->rehighlight();
}

QString LocalScriptEditor::viewText() const {
    // The raw text keeps no-break spaces and U+2028, which toPlainText() turns into a space and a line feed.
    return m_source->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

void LocalScriptEditor::openApproval() {
    const auto& approval = m_state.approval();
    if (!approval)
        return;
    if (m_dialog)
        m_dialog->close();
    m_dialog = new ScriptApprovalDialog(approval->action, m_state.dialogTitle(), m_state.dialogMessage(),
                                        m_state.approveTitle(), window());
    connect(m_dialog, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted)
            m_state.approve();
        else
            m_state.cancelApproval();
    });
    m_dialog->open();
}
