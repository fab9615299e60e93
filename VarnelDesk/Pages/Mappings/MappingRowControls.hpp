#pragma once

#include <QUuid>
#include <QWidget>

class SwitchToggle;
class SymbolButton;

// The two controls at the end of a mapping row: the copy control and the enable switch. The list gives them to the
// rows on screen only, and updates them in place as their row changes, so a press survives. They are for the mouse:
// the keyboard acts on them from the list's current row, and assistive technology finds them under the row.
class MappingRowControls final : public QWidget {
    Q_OBJECT

public:
    explicit MappingRowControls(QWidget* parent = nullptr);

    // Shows a row: its identifier, title (the switch's accessible name), copy mark and switch state.
    void setRow(const QUuid& id, const QString& title, bool copied, bool enabled);
    const QUuid& id() const { return m_id; }

    // The names that say which row: "Copy address of <title>" ("Copied address of <title>" a moment after a copy) and
    // "Enable <title>".
    static QString copyName(const QString& title, bool copied);
    static QString switchName(const QString& title);
    // Where the two controls stand within the controls.
    QRect copyGeometry() const;
    QRect switchGeometry() const;

signals:
    void copyClicked(const QUuid& id);
    void switchClicked(const QUuid& id, bool on);

private:
    QUuid m_id;
    SymbolButton* m_copy;
    SwitchToggle* m_switch;
};
