#pragma once

#include <QPlainTextEdit>

// A script as it will run, for every view that asks to approve one: read-only and selectable, in the monospaced font,
// with each control or invisible character shown as a tinted marker naming it (ScriptText) and only line feeds
// breaking lines. Long lines wrap, and the gutter marks each line that continues the one above with "↪", so the
// tail of a line is never out of sight. Copying gives the script's own characters, markers included as what they
// stand for.
class ScriptSourceView final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ScriptSourceView(QWidget* parent = nullptr);

    void setSource(const QString& source);
    const QString& source() const { return m_source; }

    // Sizes the view to its script's lines at the current width, at most `maxLines`; beyond that it scrolls. For a
    // view inside a page that scrolls already.
    void fitLines(int maxLines);

    // The visual lines of one script line (a block) at the current width; 1 when it does not wrap.
    int visualLineCount(int scriptLine) const;
    // The gutter that marks continued lines.
    QWidget* gutter() const { return m_gutter; }

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ScriptSourceGutter;
    void fill();
    void paintGutter(QPaintEvent* event);
    int gutterWidth() const;
    void fitHeight();

    QString m_source;
    QWidget* m_gutter;
    int m_fitLines = 0;
};
