#include "Shell/VarnelChangelogView.hpp"

#include "Runtime/TaskHandle.hpp"
#include "Shell/State/VarnelChangelog.hpp"
#include "ViewKit/ProductAccessibility.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString title = QStringLiteral("What\u2019s New");

ProductLabel* lineLabel(const QString& text, QWidget* parent) {
    auto* label = new ProductLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

VarnelChangelogView::VarnelChangelogView(QWidget* parent)
    : QDialog(parent), m_lines(new QWidget), m_linesLayout(new QVBoxLayout(m_lines)) {
    setObjectName(QStringLiteral("changelogWindow"));
    setWindowTitle(title);
    setMinimumSize(480, 360);

    auto* heading = new ProductLabel(title, this);
    heading->setObjectName(QStringLiteral("changelogTitle"));
    QFont headingFont = ProductFont::font(ProductFont::title2);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    ProductAccessibility::setHeading(heading);

    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(6);
    m_lines->setAutoFillBackground(false);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("changelogScroll"));
    scroll->setAccessibleName(title);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(m_lines);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("closeChangelog"));
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(heading);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
}

void VarnelChangelogView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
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
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* inner = row->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    using Style = VarnelChangelog::Line::Style;
    for (const VarnelChangelog::Line& line : VarnelChangelog::lines(content)) {
        if (line.style == Style::bullet) {
            // The text hangs after its bullet, so a wrapped line starts under the text, not under the mark.
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            row->addWidget(new ProductLabel(QStringLiteral("\u2022"), m_lines), 0, Qt::AlignTop);
            row->addWidget(lineLabel(line.text, m_lines), 1);
            m_linesLayout->addLayout(row);
            continue;
        }
        auto* label = lineLabel(line.text, m_lines);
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
        case Style::bullet:
        case Style::body:
            label->setFont(ProductFont::font(ProductFont::body));
            break;
        }
        m_linesLayout->addWidget(label);
    }
    m_linesLayout->addStretch(1);
}
