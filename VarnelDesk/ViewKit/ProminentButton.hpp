#pragma once

#include <QPushButton>

// A primary action: a rounded button filled with the accent, its title (led by a symbol when it has one) in the
// highlighted text colour, never auto-default. It has the measures of every other push button; disabled, it takes
// the look of a disabled secondary button, so in both schemes it plainly cannot be pressed. Painted here, so its
// colours follow the scheme at paint time.
class ProminentButton final : public QPushButton {
    Q_OBJECT

public:
    explicit ProminentButton(const QString& text, QWidget* parent = nullptr);

    // A freedesktop symbol name ("list-add"), drawn in the title's colour before it; empty for none.
    void setSymbol(const QString& name);
    const QString& symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};
