#pragma once

#include <QColor>
#include <QFocusFrame>
#include <QPalette>
#include <QRectF>

class QPainter;

// Where the keyboard is, in every window of the application: a ring in the accent colour just outside the widget
// that has the focus, so buttons, flat buttons, links and switches show it alike and in both schemes. A list shows it
// round its current row instead (paint() from its delegate), since the row is where the keys act; a field shows it in
// its own edge.
class FocusRing final : public QFocusFrame {
    Q_OBJECT

public:
    static constexpr int margin = 3;
    static constexpr qreal width = 2;

    // Follows the focus from now on; once per application. The ring shows while the keyboard is in use: after a key
    // press or a focus moved by Tab or a shortcut, not after a click.
    static void install();
    // Whether focus is drawn now; a list's delegate asks before it rings its current row.
    static bool isShown();
    // The ring's colour on `palette`'s scheme: at least 3:1 against the window, card and selection colours.
    static QColor colour(const QPalette& palette);
    // The ring inside `bounds` (a row of a list, a button a delegate paints).
    static void paint(QPainter& painter, const QRectF& bounds, const QPalette& palette, qreal radius = 6);
    // Whether the ring goes round this widget when it has the focus (lists mark their row instead).
    static bool rings(const QWidget* widget);

    explicit FocusRing(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
