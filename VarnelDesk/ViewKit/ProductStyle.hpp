#pragma once

#include <QProxyStyle>

class QPushButton;
class QWidget;

// Fusion, drawn with our palette and measures: one height, radius and padding for every push button, field, combo
// box and spin box; edges, scroll bar thumbs, slider grooves and tree arrows in colours that keep 3:1 against the
// surfaces they sit on, in both schemes; scroll bars without arrow buttons that show nothing when there is nothing to
// scroll; a button's menu arrow centred beside its title; dialog buttons without the theme's raster icons (a desktop
// without an icon theme would show Qt's fallback pictures: a green arrow on OK, a red dot on Cancel). Fusion still
// does everything else.
class ProductStyle final : public QProxyStyle {
    Q_OBJECT

public:
    // How a push button reads. Secondary is every plain QPushButton; primary and link buttons paint themselves
    // (ProminentButton, LinkButton) with the same measures.
    enum class ButtonRole { secondary, destructive };

    ProductStyle();

    // Makes it the application's style. Called once at start-up, before any window exists.
    static void install();
    // A destructive action (Delete, Remove): its title and symbol in the error colour.
    static void setButtonRole(QPushButton* button, ButtonRole role);
    // A field whose value is refused: its edge in the error colour until the value is mended.
    static void setInvalid(QWidget* field, bool invalid);
    static bool isInvalid(const QWidget* field);

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
};
