#pragma once

#include <QUuid>
#include <QWidget>

class SwitchToggle;
class SymbolButton;

// The two controls at the end of a mapping row: the copy control and the enable switch. The list gives them to the
// rows on screen only, and updates them in place as their row changes, so a press or the focus survives.
class MappingRowControls final : public QWidget {
    Q_OBJECT

public:
    explicit MappingRowControls(QWidget* parent = nullptr);

    // Shows a row: its identifier, title (the switch's accessible name), copy mark and switch state.
    void setRow(const QUuid& id, const QString& title, bool copied, bool enabled);
    const QUuid& id() const { return m_id; }

signals:
    void copyClicked(const QUuid& id);
    void switchClicked(const QUuid& id, bool on);

private:
    QUuid m_id;
    SymbolButton* m_copy;
    SwitchToggle* m_switch;
};
