#pragma once

#include "Engine/MappingRow.hpp"

#include <QWidget>

class AppIcon;
class MappingsPageState;
class ProductLabel;
class QMenu;
class SwitchToggle;
class SymbolButton;
class SymbolLabel;

// One row of the mapping list: the icon (flat layout only), the title on up to two lines, the address, the warning
// status, the copy control and the enable switch, and the six-item context menu. It forwards every action to the
// page's state.
class MappingRowView final : public QWidget {
    Q_OBJECT

public:
    MappingRowView(MappingsPageState& state, const MappingRow& row, QWidget* parent = nullptr);

    const MappingRow& row() const { return m_row; }
    // Shows the row as it is now (status, switch, copy mark and icon from the page's state).
    void setRow(const MappingRow& row);
    void refresh();
    // The context menu, built afresh for the row; the caller owns it.
    QMenu* makeContextMenu(QWidget* parent);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    MappingsPageState& m_state;
    MappingRow m_row;
    AppIcon* m_appIcon;
    SymbolLabel* m_kindIcon;
    ProductLabel* m_title;
    ProductLabel* m_address;
    ProductLabel* m_status;
    SymbolButton* m_copy;
    SwitchToggle* m_switch;
};
