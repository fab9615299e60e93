#pragma once

#include "Platform/DisplayServer.hpp"
#include "Platform/MaskSurface.hpp"

#include <QByteArray>

#include <future>
#include <memory>
#include <mutex>
#include <vector>

struct xcb_connection_t;

// Mask panels on sway as override-redirect X11 windows on its Xwayland. sway keeps one full-screen window per
// workspace, so no Wayland window of ours can cover ZEDI's full-screen output without taking it out of full screen;
// Xwayland's unmanaged windows it draws above every view, a full-screen one too, at their X coordinates in its layout,
// and one typed as a notification it never gives the keyboard. The connection is made on a thread of its own at
// start-up (sway may start Xwayland only then); until it is up, or without Xwayland, no panel is made.
// Panels on the main thread; windows() from any thread.
class XwaylandMaskSurface final : public MaskSurface {
public:
    // `display` as DISPLAY names sway's Xwayland; empty: none.
    explicit XwaylandMaskSurface(QByteArray display);
    ~XwaylandMaskSurface() override;

    std::unique_ptr<MaskPanel> createPanel(quint32 displayIdentifier, const QRectF& frame,
                                           const QString& title) override;

    // The panels, those shown first (above every other window) and then those not yet shown, for the window list.
    std::vector<WindowInfo> windows() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};
