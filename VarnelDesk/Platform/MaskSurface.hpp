#pragma once

#include <QRectF>
#include <QString>

#include <memory>

// A black borderless panel above every other window, covering one display. Main thread.
class MaskPanel {
public:
    virtual ~MaskPanel() = default;

    virtual QRectF frame() const = 0;
    virtual quint64 windowNumber() const = 0; // as WindowInfo::number; 0 until shown
    virtual bool isVisible() const = 0;
    // Shows it in front of everything without taking the focus.
    virtual void show() = 0;
    // Hides and closes it for good.
    virtual void close() = 0;
};

// Makes mask panels. Main thread.
class MaskSurface {
public:
    virtual ~MaskSurface() = default;

    // A hidden panel covering the display with this identifier (DisplayInfo::identifier), titled `title`; null
    // when no panel can be made there (no such display, or no screen at all).
    virtual std::unique_ptr<MaskPanel> createPanel(quint32 displayIdentifier, const QString& title) = 0;
};
