/*
 * Builds the searchable menu list out of MenuBrowserState: typing, new choices, a new selection or
 * a click on a row changes the state or m_selection, and rebuild() then discards the rows and
 * makes them again from both. Nothing is patched in place, so each change must end in rebuild() or
 * the list goes stale. Only a click on an item row emits pathChosen(); setChoices() and
 * setSelection() stay silent, so a host can push values in without hearing them back.
 */
#include "Pages/Builder/MenuBrowser.hpp"

#include "Pages/Builder/BuilderWidgets.hpp"

#include "ViewKit/LineLimitedLabel.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSymbol.hpp"
#include "ViewKit/RovingFocus.hpp"
#include "ViewKit/SymbolView.hpp"
#include "ViewKit/TabOrder.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int chevronSize = 12;
constexpr int chevronSpacing = 6;

// The list's faint rounded background.
class ListBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = ProductPalette::color(ProductPalette::border, palette());
        fill.setAlphaF(0.35);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect(), 6, 6);
    }
};

// A flat, full-width row button whose content is a layout of labels.
QPushButton* rowButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    // In a dialog a push button is auto-default, so Enter could otherwise press a row as if it
    // were the dialog's answer.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return button;
}

// Each row button carries its path under this name, which lets the next rebuild() find the row
// that replaces a focused one.
constexpr const char* pathProperty = "menuPath";

} // namespace

MenuBrowser::MenuBrowser(QWidget* parent) : QWidget(parent), m_focus(new RovingFocus(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("menuSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search menu items"));
    m_search->setAccessibleName(QStringLiteral("Search menu items"));
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);

    auto* background = new ListBackground(this);
    // A fixed height makes long menus scroll inside the panel instead of stretching the page.
    background->setFixedHeight(165);
    auto* backgroundLayout = new QVBoxLayout(background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(background);
    scroll->setFocusPolicy(Qt::NoFocus); // the focused control scrolls into view
    scroll->setObjectName(QStringLiteral("menuList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget() below takes ownership; its layout is installed
    // first so the scroll area can size it.
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(8, 8, 8, 8);
    m_rows->setSpacing(2);
    scroll->setWidget(m_list);
    // setWidget() fills the rows with the window colour; the panel's faint tint shows through instead.
    m_list->setAutoFillBackground(false);
    backgroundLayout->addWidget(scroll);
    layout->addWidget(background);

    m_summary = new LineLimitedLabel(QString(), ProductFont::caption, 2, this);
    m_summary->setObjectName(QStringLiteral("menuSummary"));
    m_summary->setColour(ProductPalette::secondary);
    layout->addWidget(m_summary);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.setQuery(text);
        rebuild();
    });
    // The first build fills m_summary as well, so it must follow the creation of all the widgets
    // above.
    rebuild();
}

// An equal list returns early, which leaves the rows and the focus untouched when the host sends
// the same menus again. The new choices go in before reveal(), so that the selection is looked for
// among them.
void MenuBrowser::setChoices(const QList<MenuAutomation::Choice>& choices) {
    if (choices == m_state.choices())
        return;
    m_state.setChoices(choices);
    m_state.reveal(m_selection);
    rebuild();
}

// The comparison also ends the round trip after a click: the click handler has already stored the
// path, so a host that answers pathChosen() with setSelection() causes no second rebuild.
void MenuBrowser::setSelection(const QStringList& selection) {
    if (selection == m_selection)
        return;
    m_selection = selection;
    m_state.reveal(m_selection);
    rebuild();
}

void MenuBrowser::rebuild() {
    // A row pressed from the keyboard is made anew: the focus stays on it.
    QWidget* focused = QApplication::focusWidget();
    // Read before the rows are cleared. The variant stays invalid when the focus is outside the
    // list, so typing in the search field does not lose the focus to a row.
    const QVariant focusedPath =
        focused && m_list->isAncestorOf(focused) ? focused->property(pathProperty) : QVariant();
    BuilderWidgets::clearLater(m_rows);
    QList<QAbstractButton*> buttons;
    QPushButton* refocus = nullptr;
    if (m_state.noMatches(m_selection)) {
        auto* none = new ProductLabel(QStringLiteral("No matching menu items"), m_list);
        none->setColour(ProductPalette::secondary);
        m_rows->addWidget(none);
    }
    for (const auto& row : m_state.rows(m_selection)) {
        auto* button = rowButton(m_list);
        auto* content = new QHBoxLayout(button);
        // The tree indents each level under its parent's title; search results list full paths instead.
        const int depth = row.showPath ? 0 : int(row.path.size()) - 1;
        // A path of three titles has depth 2 and a left margin of 4 + 2 * (12 + 6) = 40; a
        // top-level row gets 4.
        content->setContentsMargins(4 + depth * (chevronSize + chevronSpacing), 3, 4, 3);
        content->setSpacing(chevronSpacing);
        if (row.kind == MenuBrowserState::Row::Kind::branch) {
            button->setObjectName(QStringLiteral("menuBranch"));
            content->addWidget(new SymbolView(row.expanded ? QStringLiteral("pan-down") : QStringLiteral("pan-end"),
                                              chevronSize, ProductSymbol::Tone::secondary, button));
            content->addWidget(new ProductLabel(row.title, button), 1);
            button->setAccessibleName(row.title);
            button->setAccessibleDescription(row.expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
            // The lambda owns a copy of the path, as the row it came from lasts only as long as
            // this loop.
            connect(button, &QPushButton::clicked, this, [this, path = row.path] {
                m_state.toggle(path);
                rebuild();
            });
        } else {
            button->setObjectName(QStringLiteral("menuItem"));
            // An item's title lines up with the titles of the branches beside it.
            if (!row.showPath)
                content->addSpacing(chevronSize);
            auto* titles = new QVBoxLayout;
            titles->setSpacing(0);
            auto* title = new LineLimitedLabel(row.title, 2, button);
            title->setObjectName(QStringLiteral("menuItemTitle"));
            titles->addWidget(title);
            if (row.showPath) {
                auto* path = new LineLimitedLabel(row.joinedPath(), ProductFont::caption, 1, button);
                path->setColour(ProductPalette::secondary);
                titles->addWidget(path);
            }
            content->addLayout(titles, 1);
            if (row.choice && row.choice->keyboardEquivalent) {
                auto* equivalent = new ProductLabel(*row.choice->keyboardEquivalent, button);
                equivalent->setFont(ProductFont::monospaced(10));
                content->addWidget(equivalent);
            }
            if (!row.enabled()) {
                auto* unavailable = new ProductLabel(QStringLiteral("Unavailable"), ProductFont::caption, button);
                unavailable->setColour(ProductPalette::secondary);
                content->addWidget(unavailable);
            }
            if (row.chosen) {
                auto* check = new SymbolView(QStringLiteral("object-select"), 14, ProductSymbol::Tone::accent, button);
                check->setObjectName(QStringLiteral("menuCheck"));
                content->addWidget(check);
            }
            // A disabled button sends no clicks, so an unavailable item can be seen but not
            // chosen.
            button->setEnabled(row.enabled());
            button->setAccessibleName(row.joinedPath());
            button->setCheckable(false);
            if (row.chosen)
                button->setAccessibleDescription(QStringLiteral("Selected"));
            // The new path is stored and drawn before the signal goes out, so a slot reading
            // selection() already gets it.
            connect(button, &QPushButton::clicked, this, [this, path = row.path] {
                m_selection = path;
                rebuild();
                emit pathChosen(path);
            });
        }
        // A QPushButton takes its size hint from its own text and icon, and this one has neither;
        // without this minimum the labels in its layout could be cut off.
        button->setMinimumHeight(content->sizeHint().height());
        button->setProperty(pathProperty, row.path);
        if (focusedPath.isValid() && focusedPath.toStringList() == row.path)
            refocus = button;
        m_rows->addWidget(button);
        buttons.append(button);
    }
    m_rows->addStretch(1);
    // The rows are a list: one Tab stop after the search field.
    m_focus->setButtons(buttons);
    TabOrder::chain(m_search, QList<QWidget*>(buttons.cbegin(), buttons.cend()));
    // Null when no row was focused or when its path is no longer listed, for instance because a
    // search hid it; the focus is then left alone.
    if (refocus)
        refocus->setFocus(Qt::OtherFocusReason);
    m_summary->setText(MenuBrowserState::summary(m_selection));
    m_summary->setAccessibleName(MenuBrowserState::summaryAccessibleName(m_selection));
}

QWidget* MenuBrowser::searchField() const {
    return m_search;
}
