#include "Pages/Activity/ActivityDetailsCard.hpp"

#include "Pages/Activity/CueActivityRowView.hpp"
#include "Pages/Activity/State/ActivityRowText.hpp"
#include "Pages/Activity/State/ActivitySeverity.hpp"

#include "ViewKit/LinkButton.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductSectionHeading.hpp"
#include "ViewKit/ProductSymbol.hpp"
#include "ViewKit/SelectableText.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

ActivityDetailsCard::ActivityDetailsCard(QWidget* parent)
    : ProductCard(ProductPalette::surface, parent), m_close(new QToolButton(this)), m_body(new QWidget(this)),
      m_bodyLayout(new QVBoxLayout(m_body)) {
    setObjectName(QStringLiteral("activityDetails"));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(new ProductSectionHeading(QStringLiteral("Details"), QStringLiteral("dialog-information"), this));
    header->addStretch(1);
    m_close->setObjectName(QStringLiteral("closeDetails"));
    m_close->setAutoRaise(true);
    m_close->setAccessibleName(QStringLiteral("Close Details"));
    m_close->setToolTip(QStringLiteral("Close Details"));
    updateCloseIcon();
    connect(m_close, &QToolButton::clicked, this, &ActivityDetailsCard::closeRequested);
    header->addWidget(m_close);
    contentLayout()->addLayout(header);

    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(8);
    contentLayout()->addWidget(m_body);
}

void ActivityDetailsCard::changeEvent(QEvent* event) {
    ProductCard::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateCloseIcon();
}

void ActivityDetailsCard::updateCloseIcon() {
    m_close->setIcon(ProductSymbol::icon(QStringLiteral("window-close"), ProductSymbol::Tone::text, m_close));
}

void ActivityDetailsCard::clear() {
    m_cue.reset();
    m_line.reset();
    while (auto* item = m_bodyLayout->takeAt(0)) {
        if (auto* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

SelectableText* ActivityDetailsCard::addText(const QString& text, ProductFont::Style style, QWidget* parent) {
    auto* shown = new SelectableText(style, parent);
    shown->setText(text);
    parent->layout()->addWidget(shown);
    return shown;
}

SelectableText* ActivityDetailsCard::addExplained(const QString& text, ProductFont::Style style, QWidget* parent) {
    const auto parts = ActivityRowText::explained(text);
    SelectableText* sentence = addText(parts.sentence, style, parent);
    if (parts.toolWords.isEmpty())
        return sentence;
    auto* toggle = new LinkButton(QStringLiteral("Show Output"), parent);
    toggle->setObjectName(QStringLiteral("detailsShowOutput"));
    toggle->setAutoDefault(false);
    parent->layout()->addWidget(toggle);
    SelectableText* words = addText(parts.toolWords, ProductFont::caption, parent);
    words->setObjectName(QStringLiteral("detailsOutput"));
    words->setFont(ProductFont::monospaced(ProductFont::font(ProductFont::caption).pixelSize()));
    words->setVisible(false);
    connect(toggle, &QPushButton::clicked, words, [toggle, words] {
        words->setVisible(!words->isVisible());
        toggle->setText(words->isVisible() ? QStringLiteral("Hide Output") : QStringLiteral("Show Output"));
    });
    return sentence;
}

void ActivityDetailsCard::addValueLine(const QString& label, const QString& value) {
    auto* line = new QWidget(m_body);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* name = new ProductLabel(label, ProductFont::callout, line);
    name->setColour(ProductPalette::secondary);
    layout->addWidget(name);
    layout->addStretch(1);
    layout->addWidget(new ProductLabel(value, ProductFont::callout, line));
    m_bodyLayout->addWidget(line);
}

void ActivityDetailsCard::showCue(const CueActivity& cue) {
    if (m_cue == cue)
        return;
    clear();
    m_cue = cue;
    // Every text here may be one long word (a name, a sender's unknown address up to 256 bytes, a path in a
    // failure): each wraps anywhere in the card, whole to select and copy.
    if (cue.name) {
        auto* name = addText(*cue.name, ProductFont::title3, m_body);
        QFont font = name->font();
        font.setWeight(QFont::DemiBold);
        name->setFont(font);
        name->setObjectName(QStringLiteral("detailsName"));
    }
    auto* address = addText(cue.address, ProductFont::callout, m_body);
    address->setObjectName(QStringLiteral("detailsAddress"));
    address->setFont(ProductFont::monospaced(ProductFont::font(ProductFont::callout).pixelSize()));
    // As the mapping detail shows it: a break after "/" or "-" before one in the middle of a word.
    address->setBreaksAtSeparators(true);
    m_bodyLayout->addWidget(new ActivityStatusLabel(cue.status, m_body));
    addValueLine(QStringLiteral("Received"), ActivityRowText::clockTime(cue.time));
    if (cue.duration)
        addValueLine(QStringLiteral("Duration"), ActivityRowText::duration(*cue.duration));
    if (cue.detail && !cue.detail->isEmpty())
        addExplained(*cue.detail, ProductFont::body, m_body)->setObjectName(QStringLiteral("detailsDetail"));
    for (const auto& step : cue.steps) {
        auto* block = new QWidget(m_body);
        block->setObjectName(QStringLiteral("detailsStep"));
        auto* layout = new QVBoxLayout(block);
        layout->setContentsMargins(0, 4, 0, 0);
        layout->setSpacing(3);
        auto* title = addText(step.title, ProductFont::body, block);
        QFont font = title->font();
        font.setWeight(QFont::Medium);
        title->setFont(font);
        layout->addWidget(new ActivityStatusLabel(step.status, block));
        // An empty detail still takes its line, as the step reported it.
        if (step.detail)
            addExplained(*step.detail, ProductFont::caption, block);
        m_bodyLayout->addWidget(block);
    }
}

void ActivityDetailsCard::showLogLine(const LogEntry& entry) {
    if (m_line == entry)
        return;
    clear();
    m_line = entry;
    addValueLine(QStringLiteral("Time"), ActivityRowText::clockTime(entry.time));
    addValueLine(QStringLiteral("Level"), rawValue(ActivitySeverities::classify(entry.text)));
    addExplained(entry.text, ProductFont::body, m_body)->setObjectName(QStringLiteral("detailsText"));
}
