#include "Shell/VarnelChangelogView.hpp"

#include "Platform/TaskHandle.hpp"
#include "Shell/State/VarnelChangelog.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

VarnelChangelogView::VarnelChangelogView(QWidget* parent)
    : QWidget(parent), m_lines(new QWidget), m_linesLayout(new QVBoxLayout(m_lines)) {
    setObjectName(QStringLiteral("changelogWindow"));
    setWindowTitle(QStringLiteral("What\u2019s New"));
    setMinimumSize(480, 360);

    m_linesLayout->setContentsMargins(20, 20, 20, 20);
    m_linesLayout->setSpacing(6);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("changelogScroll"));
    scroll->setAccessibleName(QStringLiteral("What’s New"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(m_lines);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

void VarnelChangelogView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    load();
}

void VarnelChangelogView::load() {
    // The read always completes; a window closed meanwhile just drops the text.
    TaskHandle::start([view = QPointer<VarnelChangelogView>(this)](CancellationToken) -> QCoro::Task<> {
        const QString content = co_await VarnelChangelog::load();
        if (view) {
            view->setContent(content);
            emit view->loaded();
        }
    });
}

void VarnelChangelogView::setContent(const QString& content) {
    m_content = content;
    while (QLayoutItem* item = m_linesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    using Style = VarnelChangelog::Line::Style;
    for (const VarnelChangelog::Line& line : VarnelChangelog::lines(content)) {
        auto* label = new ProductLabel(line.text, m_lines);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        switch (line.style) {
        case Style::sectionTitle: {
            QFont font = ProductFont::font(ProductFont::title3);
            font.setBold(true);
            label->setFont(font);
            label->setContentsMargins(0, 8, 0, 0);
            break;
        }
        case Style::heading:
            label->setFont(ProductFont::font(ProductFont::headline));
            break;
        case Style::body:
            label->setFont(ProductFont::font(ProductFont::body));
            break;
        }
        m_linesLayout->addWidget(label);
    }
    m_linesLayout->addStretch(1);
}
