#pragma once

#include "Engine/CueActivity.hpp"

#include <QWidget>

// One received or tested cue as a row: its clock time, name and address, duration and status. The height is the
// same with or without a name.
class CueActivityRowView final : public QWidget {
    Q_OBJECT

public:
    explicit CueActivityRowView(CueActivity cue, QWidget* parent = nullptr);

    const CueActivity& cue() const { return m_cue; }
    void setCue(CueActivity cue);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describe();

    CueActivity m_cue;
};

// A cue's or step's status: the level's icon and the status label, both in the level's colour.
class ActivityStatusLabel final : public QWidget {
    Q_OBJECT

public:
    explicit ActivityStatusLabel(CueActivity::Status status, QWidget* parent = nullptr);

    CueActivity::Status status() const { return m_status; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CueActivity::Status m_status;
};
