/*
 * Paints an application's icon, or a symbol while there is none, and puts off looking the icon up
 * until the widget is on screen. Showing the widget, or changing its location while it is visible,
 * queues a zero-length timer whose callback fills m_icon through a cache shared by all instances
 * and repaints. m_generation ties a queued load to the location it was queued for.
 */
#include "Pages/Builder/AppIcon.hpp"

#include "Platform/Applications.hpp"
#include "Platform/Platform.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSymbol.hpp"

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QTimer>

AppIcon::AppIcon(std::optional<QString> location, int size, QWidget* parent)
    : QWidget(parent), m_location(std::move(location)), m_size(size) {
    setFixedSize(size, size);
    // Clicks pass to the widget beneath, so the icon is no dead spot in its row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void AppIcon::setLocation(std::optional<QString> location) {
    if (location == m_location)
        return;
    m_location = std::move(location);
    m_icon = QIcon();
    // Disowns a load queued for the old location: its callback finds another number and returns
    // without touching the icon or the flag. With the flag cleared as well, the new location can
    // queue its own.
    ++m_generation;
    m_loadPending = false;
    update();
    if (isVisible())
        scheduleLoad();
}

QIcon AppIcon::load(const QString& location) {
    static QHash<QString, QIcon> cache;
    if (const auto cached = cache.constFind(location); cached != cache.cend())
        return *cached;
    QIcon icon;
    if (const auto named = platform().applications().applicationIcon(location)) {
        if (QFileInfo(*named).isAbsolute())
            icon = QIcon(*named);
        else
            icon = QIcon::fromTheme(*named);
    }
    // A null icon is stored too, so a location without an icon is looked up once and keeps the
    // symbol for the rest of the run.
    cache.insert(location, icon);
    return icon;
}

void AppIcon::scheduleLoad() {
    // A load that found nothing leaves m_icon null, so a later show queues another; the cache
    // answers that one.
    if (!m_location || m_loadPending || !m_icon.isNull())
        return;
    m_loadPending = true;
    const quint64 generation = m_generation;
    // The context object drops the load when the view goes first.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != m_generation || !m_location)
            return;
        m_loadPending = false;
        m_icon = load(*m_location);
        update();
    });
}

void AppIcon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scheduleLoad();
}

void AppIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect square(0, 0, m_size, m_size);
    if (!m_icon.isNull()) {
        // The largest form that fits, keeping its proportions, centred.
        const QSize actual = m_icon.actualSize(square.size());
        const QPixmap pixmap = m_icon.pixmap(actual, devicePixelRatioF());
        // Works in logical pixels and enlarges too: a 16-pixel icon in a 32-pixel square is drawn
        // at 32.
        QSize shown = pixmap.deviceIndependentSize().toSize().scaled(square.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), shown);
        target.moveCenter(square.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, pixmap);
        return;
    }
    // At size 32 the symbol is 24 pixels wide, with a margin of 4 on each side.
    const int glyph = m_size * 3 / 4;
    const QPixmap symbol =
        ProductSymbol::pixmap(QStringLiteral("application-x-executable"), QSize(glyph, glyph),
                              ProductPalette::color(ProductPalette::secondary, palette()), devicePixelRatioF());
    painter.drawPixmap((m_size - glyph) / 2, (m_size - glyph) / 2, symbol);
}
