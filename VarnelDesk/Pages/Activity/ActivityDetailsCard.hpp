#pragma once

#include "ViewKit/ProductCard.hpp"
#include "ViewKit/ProductFont.hpp"

#include "Engine/CueActivity.hpp"

#include <optional>

class QToolButton;
class QVBoxLayout;

// Everything about the one selected cue (with its sequence steps) or log line, with a button that closes it. Showing
// the entry it shows already changes nothing, so text the user selected there stays selected.
class ActivityDetailsCard final : public ProductCard {
    Q_OBJECT

public:
    explicit ActivityDetailsCard(QWidget* parent = nullptr);

    void showCue(const CueActivity& cue);
    void showLogLine(const LogEntry& entry);

signals:
    // "Close Details": the page clears its selection.
    void closeRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void clear();
    QWidget* addText(const QString& text, ProductFont::Style style, bool selectable, bool monospaced = false);
    void addValueLine(const QString& label, const QString& value);
    void updateCloseIcon();

    QToolButton* m_close;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    // What the body shows now.
    std::optional<CueActivity> m_cue;
    std::optional<LogEntry> m_line;
};
