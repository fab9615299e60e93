/*
 * Turns a symbol name into a pixmap in a colour chosen at drawing time. An icon made here holds
 * only a name, a tone and the widget showing it; each paint works out the colour from that
 * widget's palette and asks for a pixmap. The pixmap comes from the shared cache, or is made by
 * drawing the shape from the desktop theme or the built-in SVGs and flooding it with the colour.
 * Only the shape's alpha survives that flood, so theme icons and own drawings end up looking
 * alike. Theme lookups depend on the search paths and theme names that the last function sets up.
 */
#include "ViewKit/ProductSymbol.hpp"

#include "ViewKit/ProductBrand.hpp"
#include "ViewKit/ProductPalette.hpp"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QWidget>

namespace ProductSymbol {
namespace {

// Our own drawings, 16 × 16, black on transparent; tinted when drawn.
QByteArray ownDrawing(const QString& name) {
    // Built once, on the first call. Each value is only the inside of an SVG, without the root
    // element. Line drawings must name their stroke, as SVG strokes nothing by default, while
    // filled shapes get black without asking; evenodd cuts the inner outlines out as holes.
    static const QHash<QString, QByteArray> drawings{
        {QStringLiteral("view-grid"),
         R"(<rect x="1.5" y="1.5" width="5.5" height="5.5" rx="1.4"/><rect x="9" y="1.5" width="5.5" height="5.5" rx="1.4"/>
            <rect x="1.5" y="9" width="5.5" height="5.5" rx="1.4"/><rect x="9" y="9" width="5.5" height="5.5" rx="1.4"/>)"},
        {QStringLiteral("network-transmit-receive"),
         R"(<g fill="none" stroke="#000" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">
            <path d="M2 5h11M10 2l3 3-3 3"/><path d="M14 11H3M6 8l-3 3 3 3"/></g>)"},
        {QStringLiteral("utilities-system-monitor"),
         R"(<path d="M1 8.5h2.5l2-5 3 9 2.5-7 1.5 3H15" fill="none" stroke="#000" stroke-width="1.6"
            stroke-linecap="round" stroke-linejoin="round"/>)"},
        {QStringLiteral("preferences-system"),
         R"(<path fill-rule="evenodd" d="M6.8 1h2.4l.4 2 1.4.6 1.7-1.1 1.7 1.7-1.1 1.7.6 1.4 2 .4v2.4l-2 .4-.6 1.4 1.1 1.7
            -1.7 1.7-1.7-1.1-1.4.6-.4 2H6.8l-.4-2-1.4-.6-1.7 1.1-1.7-1.7 1.1-1.7-.6-1.4-2-.4V6.8l2-.4.6-1.4-1.1-1.7
            1.7-1.7 1.7 1.1 1.4-.6zM8 5.6a2.4 2.4 0 1 0 0 4.8 2.4 2.4 0 0 0 0-4.8z"/>)"},
        {QStringLiteral("edit-copy"),
         R"(<g fill="none" stroke="#000" stroke-width="1.5"><rect x="5.5" y="5.5" width="8.5" height="8.5" rx="1.8"/>
            <path d="M3.5 10.5h-.2A1.8 1.8 0 0 1 1.5 8.7V3.3c0-1 .8-1.8 1.8-1.8h5.4c1 0 1.8.8 1.8 1.8v.2"/></g>)"},
        {QStringLiteral("object-select"),
         R"(<path d="M2.5 8.5l3.5 3.5 7.5-8" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round"
            stroke-linejoin="round"/>)"},
        {QStringLiteral("dialog-warning"),
         R"(<path fill-rule="evenodd" d="M8 1.2c.5 0 .9.3 1.2.8l6.2 11.2c.5 1-.2 2-1.2 2H1.8c-1 0-1.7-1-1.2-2L6.8 2
            c.3-.5.7-.8 1.2-.8zM7.1 5.2h1.8l-.3 5H7.4zM8 11.3a1 1 0 1 0 0 2 1 1 0 0 0 0-2z"/>)"},
        // The activity levels and the pages' small controls.
        {QStringLiteral("emblem-ok"),
         R"(<path fill-rule="evenodd" d="M8 1a7 7 0 1 1 0 14A7 7 0 0 1 8 1zm3.3 4.2L7 9.5 4.9 7.4 3.8 8.5 7 11.7l5.4-5.4z"/>)"},
        {QStringLiteral("dialog-error"),
         R"(<path fill-rule="evenodd" d="M8 1a7 7 0 1 1 0 14A7 7 0 0 1 8 1zM5.5 4.4 4.4 5.5 6.9 8l-2.5 2.5 1.1 1.1L8 9.1
            l2.5 2.5 1.1-1.1L9.1 8l2.5-2.5-1.1-1.1L8 6.9z"/>)"},
        {QStringLiteral("dialog-information"),
         R"(<circle cx="8" cy="8" r="6.25" fill="none" stroke="#000" stroke-width="1.5"/>
            <path d="M7.2 7h1.6v4.6H7.2z"/><circle cx="8" cy="4.9" r="1"/>)"},
        {QStringLiteral("dialog-question"),
         R"(<circle cx="8" cy="8" r="6.25" fill="none" stroke="#000" stroke-width="1.5"/>
            <path d="M5.9 6.2a2.1 2.1 0 1 1 3 1.9c-.6.3-.9.7-.9 1.3v.4" fill="none" stroke="#000" stroke-width="1.5"
            stroke-linecap="round"/><circle cx="8" cy="11.8" r="0.95"/>)"},
        {QStringLiteral("edit-find"),
         R"(<g fill="none" stroke="#000" stroke-width="1.6" stroke-linecap="round"><circle cx="6.8" cy="6.8" r="4.6"/>
            <path d="M10.3 10.3 14.5 14.5"/></g>)"},
        {QStringLiteral("window-close"),
         R"(<path d="M4 4l8 8M12 4l-8 8" fill="none" stroke="#000" stroke-width="1.7" stroke-linecap="round"/>)"},
        {QStringLiteral("media-record"), R"(<circle cx="8" cy="8" r="4.5"/>)"},
        {QStringLiteral("security-high"),
         R"(<path d="M8 1.5 13.5 3.5v4.2c0 3.2-2.3 5.7-5.5 6.8-3.2-1.1-5.5-3.6-5.5-6.8V3.5z" fill="none" stroke="#000"
            stroke-width="1.5" stroke-linejoin="round"/><path d="M5.6 8l1.7 1.7 3.2-3.4" fill="none" stroke="#000"
            stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"/>)"},
    };
    // This name is tested before the table because its file is already a complete SVG and must not
    // be wrapped in a second root element.
    if (name == QLatin1String(radioWaves)) {
        // The brand glyph is the installed symbolic icon itself.
        QFile file(QString::fromLatin1(ProductBrand::glyphResource));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    const auto found = drawings.constFind(name);
    // Empty means "no drawing of ours", not an error: shape() then tries the theme and isKnown()
    // asks it.
    if (found == drawings.constEnd())
        return {};
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">" + *found + "</svg>";
}

// The last resort of shape(): a rounded outline, so an unknown name leaves a visible mark instead
// of a blank gap.
QByteArray placeholderDrawing() {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><rect x="2.5" y="2.5" width="11" height="11"
              rx="2.5" fill="none" stroke="#000" stroke-width="1.5"/></svg>)";
}

// The shape at full pixel size, any colour; the alpha channel is what counts.
QImage shape(const QString& name, QSize pixels) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // QImage does not clear its memory, and leftover alpha would show up as coloured specks after
    // tinting.
    image.fill(Qt::transparent);

    static const QStringList statusMarks{QStringLiteral("emblem-ok"), QStringLiteral("dialog-warning"),
                                         QStringLiteral("dialog-error"), QStringLiteral("dialog-information"),
                                         QStringLiteral("dialog-question")};
    // These names skip the theme's symbolic icon, so the brand glyph and the status marks keep our
    // shape on every desktop.
    const bool ours = name == QLatin1String(radioWaves) || statusMarks.contains(name);
    if (!ours) {
        // For the other names the theme's symbolic icon wins over our table: "edit-copy" is drawn
        // from "edit-copy-symbolic" if the theme has it, and from our SVG if not.
        const QIcon symbolic = QIcon::fromTheme(name + QStringLiteral("-symbolic"));
        if (!symbolic.isNull()) {
            QPainter painter(&image);
            symbolic.paint(&painter, QRect(QPoint(), pixels));
            return image;
        }
    }
    QByteArray drawing = ownDrawing(name);
    if (drawing.isEmpty()) {
        // A full-colour theme icon comes after our own drawing because tinting flattens it to a
        // silhouette, which can lose its inner detail.
        const QIcon themed = QIcon::fromTheme(name);
        if (!themed.isNull()) {
            QPainter painter(&image);
            themed.paint(&painter, QRect(QPoint(), pixels));
            return image;
        }
        drawing = placeholderDrawing();
    }
    QSvgRenderer renderer(drawing);
    // Without this a square drawing would be stretched to fill an oblong area; in 24 × 16 pixels
    // it stays 16 × 16.
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(), QSizeF(pixels)));
    return image;
}

// A symbol whose colour is decided when it is drawn: from the palette of the widget showing it and the mode the
// icon is drawn in (normal, disabled, selected). So an icon set once follows every scheme and state change.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString name, Tone tone, const QWidget* owner)
        : m_name(std::move(name)), m_tone(tone), m_owner(owner) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The rectangle is in logical units, so the device's ratio is passed on to get sharp
        // pixels: 16 × 16 at ratio 2 is drawn from a 32 × 32 pixmap.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, ProductSymbol::pixmap(m_name, rect.size(), ink(mode), ratio));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return ProductSymbol::pixmap(m_name, size, ink(mode), 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        // `size` is already in device pixels here.
        QPixmap result = ProductSymbol::pixmap(m_name, size, ink(mode), 1.0);
        // This changes only our copy; the cached pixmap keeps ratio 1. At scale 2, a 32 × 32
        // pixmap is laid out as 16 × 16.
        result.setDevicePixelRatio(scale);
        return result;
    }
    // The shape is drawn afresh for the size asked, so there is no nearest available size to
    // report.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SymbolIconEngine(m_name, m_tone, m_owner); }
    QString key() const override { return QStringLiteral("ProductSymbol"); }
    // Even an unknown name draws the placeholder, so the icon never counts as empty.
    bool isNull() override { return false; }

private:
    // Asked anew for each paint or pixmap and never stored, which is what lets a palette change
    // show at the next redraw.
    QColor ink(QIcon::Mode mode) const {
        return colour(m_tone, m_owner ? m_owner->palette() : QGuiApplication::palette(), mode);
    }

    QString m_name;
    Tone m_tone;
    // An icon can outlive its widget. The pointer then turns null and ink() falls back to the
    // application's palette.
    QPointer<const QWidget> m_owner;
};

} // namespace

QPixmap pixmap(const QString& name, QSize size, const QColor& colour, qreal devicePixelRatio) {
    // The size is logical and the product is rounded to whole pixels: 15 at ratio 1.5 is 22.5, so
    // 23. The ratio is also part of the key, because 32 at ratio 1 and 16 at ratio 2 have equal
    // pixels but different layout sizes.
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    // Rows paint their symbols on every redraw: each drawing is made once per size and colour.
    const QString key = QStringLiteral("ProductSymbol/%1/%2x%3/%4/%5")
                            .arg(name)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(colour.rgba(), 0, 16)
                            .arg(devicePixelRatio);
    QPixmap result;
    if (QPixmapCache::find(key, &result))
        return result;
    QImage image = shape(name, pixels);
    {
        // SourceIn puts the colour where the shape is and scales it by the shape's alpha, so a
        // half-covered edge pixel stays half transparent and edges remain smooth. The inner scope
        // ends the painter before the image is converted.
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, result);
    return result;
}

// The mode outranks the tone: an error symbol in a selected row takes the highlighted text colour,
// and a disabled one the disabled text colour. Normal and Active both go on to the tone.
QColor colour(Tone tone, const QPalette& palette, QIcon::Mode mode) {
    if (mode == QIcon::Disabled)
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    if (mode == QIcon::Selected)
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    switch (tone) {
    case Tone::text:
        return palette.color(QPalette::Active, QPalette::WindowText);
    case Tone::secondary:
        return ProductPalette::color(ProductPalette::secondary, palette);
    case Tone::accent:
        return ProductPalette::color(ProductPalette::violet, palette);
    case Tone::success:
        return ProductPalette::color(ProductPalette::success, palette);
    case Tone::warning:
        return ProductPalette::color(ProductPalette::warning, palette);
    case Tone::error:
        return ProductPalette::color(ProductPalette::error, palette);
    case Tone::onAccent:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    }
    // Reached only by a value outside the listed tones. With no default in the switch, a compiler
    // that checks enums can point out a tone left unhandled.
    return palette.color(QPalette::Active, QPalette::WindowText);
}

// The QIcon takes ownership of the engine. The name is not checked here, and a null owner means
// the application's palette.
QIcon icon(const QString& name, Tone tone, const QWidget* owner) {
    return QIcon(new SymbolIconEngine(name, tone, owner));
}

// One source is enough, so the order used by shape() does not matter here. Asking about the brand
// glyph reads its file on each call.
bool isKnown(const QString& name) {
    return !ownDrawing(name).isEmpty() || QIcon::hasThemeIcon(name + QStringLiteral("-symbolic")) ||
           QIcon::hasThemeIcon(name);
}

void installThemeFallback() {
    // Without a desktop platform theme (offscreen, a bare X server) Qt looks only in its resources: add the XDG
    // data folders' icon themes, as a desktop session would.
    QStringList paths = QIcon::themeSearchPaths();
    // Folders are appended, so paths Qt already had are searched first, and the check keeps a
    // second call from adding duplicates. A data folder /usr/share yields /usr/share/icons.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = folder + QStringLiteral("/icons");
        if (!paths.contains(icons))
            paths.append(icons);
    }
    QIcon::setThemeSearchPaths(paths);
    // hicolor is the base theme that others fall back on, so it counts as no choice made; any
    // other theme the desktop has set is kept.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    // Set in every case, so a name the current theme lacks can still be found here, provided this
    // theme is installed.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

} // namespace ProductSymbol
