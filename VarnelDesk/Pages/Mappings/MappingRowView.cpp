/*
 * Builds and updates the widget for one mapping row. The constructor makes the child controls and
 * ends in setRow, so refresh alone turns the stored row and the page state into texts, icons and
 * the switch position. Clicks travel the other way: the copy control, the switch and the menu
 * entries call the page state and leave the row's copy here untouched. Nothing here listens for
 * state changes, so the owner has to call setRow or refresh to bring the outcome on screen.
 */
#include "Pages/Mappings/MappingRowView.hpp"

#include "Pages/Builder/AppIcon.hpp"
#include "Pages/Mappings/State/MappingsPageState.hpp"
#include "Pages/Mappings/SymbolButton.hpp"
#include "Pages/Mappings/SymbolLabel.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/SwitchToggle.hpp"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

// The state is kept by reference and must outlive the widget; the row is a copy, replaced only
// through setRow.
MappingRowView::MappingRowView(MappingsPageState& state, const MappingRow& row, QWidget* parent)
    : QWidget(parent), m_state(state), m_row(row) {
    setObjectName(QStringLiteral("mappingRow"));
    // Inside a list the inherited role is the view's Text; the labels' palette colours are window-text colours.
    setForegroundRole(QPalette::WindowText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(8);

    // Both icons sit in the layout at the same size of 26. Refresh shows at most one of them, as
    // one needs a location and the other needs it missing.
    m_appIcon = new AppIcon(std::nullopt, 26, this);
    m_kindIcon = new SymbolLabel(row.icon(), 26, ProductPalette::secondary, this);
    m_kindIcon->setObjectName(QStringLiteral("rowKindIcon"));
    layout->addWidget(m_appIcon);
    layout->addWidget(m_kindIcon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new ProductLabel(QString(), ProductFont::body, this);
    m_title->setObjectName(QStringLiteral("rowTitle"));
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);
    // Room for two lines and 2 pixels more: a line spacing of 17 gives 36. The metrics come from
    // the label's font, so this has to follow setFont.
    m_title->setMaximumHeight(2 * m_title->fontMetrics().lineSpacing() + 2);
    m_address = new ProductLabel(QString(), this);
    m_address->setObjectName(QStringLiteral("rowAddress"));
    m_address->setFont(ProductFont::monospaced(10));
    m_status = new ProductLabel(QString(), ProductFont::caption, this);
    m_status->setObjectName(QStringLiteral("rowStatus"));
    m_status->setColour(ProductPalette::warning);
    texts->addWidget(m_title);
    texts->addWidget(m_address);
    texts->addWidget(m_status);
    layout->addLayout(texts, 1);
    layout->addSpacing(3);

    m_copy = new SymbolButton(QStringLiteral("doc.on.doc"), QString(), this);
    m_copy->setObjectName(QStringLiteral("rowCopy"));
    // The handler reads m_row at the time of the click, so it acts on the row last given to setRow
    // and needs no new connection when the row changes.
    connect(m_copy, &QToolButton::clicked, this, [this] { m_state.copy(m_row); });
    layout->addWidget(m_copy);

    m_switch = new SwitchToggle(QString(), this);
    m_switch->setObjectName(QStringLiteral("rowSwitch"));
    m_switch->setCheckable(true);
    // The clicked signal comes from a press, not from setChecked. With toggled instead, refresh
    // would send the state's own value back as a change.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { m_state.changeEnabled(on, m_row); });
    layout->addWidget(m_switch);

    setRow(row);
}

void MappingRowView::setRow(const MappingRow& row) {
    m_row = row;
    refresh();
}

void MappingRowView::refresh() {
    const QString title = m_row.title();
    if (m_title->text() != title)
        m_title->setText(title);
    if (m_address->text() != m_row.address())
        m_address->setText(m_row.address());
    const QString status = m_state.rowStatus(m_row);
    const bool warning = MappingsPageState::isWarningStatus(status);
    // A status that is no warning is not shown at all: the label is emptied and hidden, and the
    // row gets lower.
    m_status->setText(warning ? status : QString());
    m_status->setVisible(warning);

    // The icon only in the flat layout: the application's own when it is installed, else the row kind's symbol.
    const bool showsIcon = !m_state.isGrouped();
    // Stays empty when the row has no target, and also when its target is not among the resolved
    // ones. Both cases fall back to the row kind's symbol.
    std::optional<QString> location;
    if (const auto target = m_row.targetID()) {
        if (const auto found = m_state.targets().constFind(*target); found != m_state.targets().cend())
            location = *found;
    }
    m_appIcon->setLocation(location);
    m_appIcon->setVisible(showsIcon && location);
    m_kindIcon->setSymbol(m_row.icon());
    m_kindIcon->setVisible(showsIcon && !location);

    const bool copied = m_state.copied() == m_row.id();
    m_copy->setSymbol(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    m_copy->setToolTip(copied ? QStringLiteral("Copied") : QStringLiteral("Copy OSC Address"));
    m_copy->setAccessibleName(copied ? QStringLiteral("Copied OSC address") : QStringLiteral("Copy OSC address"));

    m_switch->setChecked(m_row.requestedEnabled());
    m_switch->setAccessibleName(QStringLiteral("Enable ") + title);
}

// The entries hold a copy of the row and a pointer to the state, not this widget. They act on the
// row as it was when the menu was built, even if setRow brings another one while the menu is open.
QMenu* MappingRowView::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const MappingRow row = m_row;
    MappingsPageState* state = &m_state;
    menu->addAction(QStringLiteral("Copy OSC Address"), menu, [state, row] { state->copy(row); })
        ->setObjectName(QStringLiteral("copyAddressAction"));
    menu->addAction(QStringLiteral("Edit"), menu, [state, row] { state->edit(row); })
        ->setObjectName(QStringLiteral("editAction"));
    menu->addAction(QStringLiteral("Duplicate"), menu, [state, row] { state->duplicate(row); })
        ->setObjectName(QStringLiteral("duplicateAction"));
    menu->addAction(QStringLiteral("Test"), menu, [state, row] { state->test(row); })
        ->setObjectName(QStringLiteral("testAction"));
    // Read once for both the label and the action, so they agree: an enabled row offers "Disable"
    // and sends false.
    const bool on = row.requestedEnabled();
    menu->addAction(on ? QStringLiteral("Disable") : QStringLiteral("Enable"), menu,
                    [state, row, on] { state->changeEnabled(!on, row); })
        ->setObjectName(QStringLiteral("toggleEnabledAction"));
    menu->addAction(QStringLiteral("Delete"), menu, [state, row] { state->askDelete(row); })
        ->setObjectName(QStringLiteral("deleteAction"));
    return menu;
}

void MappingRowView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(this);
    // popup returns at once, so the menu has to free itself on closing; otherwise each request
    // would leave one more menu under this widget.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
