#pragma once

#include "Engine/CueActivity.hpp"

#include <QWidget>

// One log line as a row: its level icon, the time without seconds and the text.
class ActivityRowView final : public QWidget {
    Q_OBJECT

public:
    explicit ActivityRowView(LogEntry entry, QWidget* parent = nullptr);

    const LogEntry& entry() const { return m_entry; }
    void setEntry(LogEntry entry);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describe();

    LogEntry m_entry;
};
