#pragma once

#include "ViewKit/ProductCard.hpp"
#include "ViewKit/ProductFont.hpp"

#include "Engine/CueActivity.hpp"

#include <optional>

class QToolButton;
class SelectableText;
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
    // A text from data in `parent`'s layout.
    static SelectableText* addText(const QString& text, ProductFont::Style style, QWidget* parent);
    // The sentence of a text, and a tool's own words after it behind a Show Output button.
    SelectableText* addExplained(const QString& text, ProductFont::Style style, QWidget* parent);
    void addValueLine(const QString& label, const QString& value);
    void updateCloseIcon();

    QToolButton* m_close;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    // What the body shows now.
    std::optional<CueActivity> m_cue;
    std::optional<LogEntry> m_line;
};
