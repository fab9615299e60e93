/*
 * Lays out a copy button and a switch side by side and reports clicks on them together with a
 * mapping's identifier. setRow() stores that identifier and sets how both look, so it must run
 * before a click can name a row. The widget changes no mapping itself: it only emits signals.
 */
#include "Pages/Mappings/MappingRowControls.hpp"

#include "Pages/Mappings/SymbolButton.hpp"
#include "ViewKit/SwitchToggle.hpp"

#include <QHBoxLayout>

MappingRowControls::MappingRowControls(QWidget* parent)
    : QWidget(parent), m_copy(new SymbolButton(QStringLiteral("doc.on.doc"), QString(), this)),
      m_switch(new SwitchToggle(QString(), this)) {
    setObjectName(QStringLiteral("mappingRowControls"));
    // Inside a list the inherited role is the view's Text; the symbols are drawn in window-text colours.
    setForegroundRole(QPalette::WindowText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_copy->setObjectName(QStringLiteral("rowCopy"));
    // Neither control takes the focus, so a click leaves it with the list, whose keys act on the
    // current row.
    m_copy->setFocusPolicy(Qt::NoFocus);
    connect(m_copy, &QToolButton::clicked, this, [this] { emit copyClicked(m_id); });
    layout->addWidget(m_copy);
    m_switch->setObjectName(QStringLiteral("rowSwitch"));
    m_switch->setCheckable(true);
    m_switch->setFocusPolicy(Qt::NoFocus);
    // clicked and not toggled: setChecked() in setRow() emits only the latter, so showing a row's
    // state is never mistaken for the user switching it.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { emit switchClicked(m_id, on); });
    layout->addWidget(m_switch);
}

void MappingRowControls::setRow(const QUuid& id, const QString& title, bool copied, bool enabled) {
    m_id = id;
    m_copy->setSymbol(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    m_copy->setToolTip(copied ? QStringLiteral("Copied") : QStringLiteral("Copy OSC Address"));
    m_copy->setAccessibleName(copyName(title, copied));
    m_switch->setChecked(enabled);
    m_switch->setAccessibleName(switchName(title));
}

QString MappingRowControls::copyName(const QString& title, bool copied) {
    return (copied ? QStringLiteral("Copied address of ") : QStringLiteral("Copy address of ")) + title;
}

QString MappingRowControls::switchName(const QString& title) {
    return QStringLiteral("Enable ") + title;
}

// Meaningful only once the layout has run, so a widget that was never shown needs its layout
// activated first.
QRect MappingRowControls::copyGeometry() const {
    return m_copy->geometry();
}

QRect MappingRowControls::switchGeometry() const {
    return m_switch->geometry();
}
