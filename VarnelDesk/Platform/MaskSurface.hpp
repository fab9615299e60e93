#pragma once

#include <QRectF>
#include <QString>

#include <memory>

// A black borderless panel above every other window, covering one display. It never takes the focus and lets
// clicks through. Main thread.
class MaskPanel {
public:
    virtual ~MaskPanel() = default;

    virtual QRectF frame() const = 0;
    virtual quint64 windowId() const = 0; // as WindowInfo::number; 0 until shown
    // Ordered on screen.
    virtual bool isVisible() const = 0;
    // On the desktop (workspace) the user is looking at; panels follow every desktop where the platform allows.
    virtual bool isOnCurrentDesktop() const { return true; }
    // At least part of it can be seen.
    virtual bool isUnoccluded() const = 0;
    // Shows it in front of everything without taking the focus or activating the application.
    virtual void show() = 0;
    // Takes it off screen and closes it for good.
    virtual void close() = 0;
};

// Makes mask panels. Main thread.
class MaskSurface {
public:
    virtual ~MaskSurface() = default;

    // A hidden panel titled `title` with the frame `frame` (global coordinates, as DisplayInfo::bounds) on the
    // display with this identifier (DisplayInfo::identifier); null when no panel can be made there (no such
    // display, or no screen at all). The caller checks the frame it got.
    virtual std::unique_ptr<MaskPanel> createPanel(quint32 displayIdentifier, const QRectF& frame,
                                                   const QString& title) = 0;
};
