#pragma once

#include "Platform/Clock.hpp"
#include "Platform/MaskSurface.hpp"

#include "support/FakeDisplayServer.hpp"

#include <memory>
#include <optional>
#include <vector>

// Mask panels in memory. Each is made on a display the window server knows, is listed in the window server's
// list while it exists (own process, its title; on screen and in front once shown), and the test reads what was
// made where, and when it was shown and closed.
class FakeMaskSurface final : public MaskSurface {
public:
    struct Record {
        QString title;
        quint32 display = 0;
        QRectF frame;       // the frame the panel got
        quint64 number = 0; // its window number
        Instant createdAt{};
        std::optional<Instant> shownAt;  // the first show
        std::optional<Instant> closedAt; // the first close
        int shows = 0;
        int closes = 0;
        bool shown = false;  // shown and not closed since
        bool closed = false; // closed for good
    };

    explicit FakeMaskSurface(FakeDisplayServer& displayServer) : m_displayServer(displayServer) {}

    // With false no panel can be made.
    void setAvailable(bool available) { m_available = available; }
    // Panels get this frame instead of the one asked for (a window system that moved or resized them).
    void setFrameOverride(std::optional<QRectF> frame) { m_frameOverride = frame; }
    // With false panels stay out of the window server's list.
    void setListed(bool listed) { m_listed = listed; }
    // Whether shown panels report that they are on the active desktop.
    void setOnCurrentDesktop(bool onCurrentDesktop) { m_onCurrentDesktop = onCurrentDesktop; }

    const std::vector<std::shared_ptr<Record>>& panels() const { return m_panels; }

    std::unique_ptr<MaskPanel> createPanel(quint32 displayIdentifier, const QRectF& frame,
                                           const QString& title) override;

private:
    friend class FakeMaskPanel;
    void list(const Record& record);
    void unlist(const Record& record);

    FakeDisplayServer& m_displayServer;
    bool m_available = true;
    bool m_listed = true;
    bool m_onCurrentDesktop = true;
    std::optional<QRectF> m_frameOverride;
    quint64 m_nextNumber = 9000;
    std::vector<std::shared_ptr<Record>> m_panels;
};
