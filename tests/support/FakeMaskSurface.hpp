#pragma once

#include "Platform/MaskSurface.hpp"

#include "support/FakeWindowServer.hpp"

#include <QStringList>

// Mask panels in memory: each covers the display's bounds from the window server, and the test reads what was
// made, shown and closed.
class FakeMaskSurface final : public MaskSurface {
public:
    struct Record {
        QString title;
        quint32 display = 0;
        bool shown = false;
        bool closed = false;
    };

    explicit FakeMaskSurface(FakeWindowServer& windowServer) : m_windowServer(windowServer) {}

    void setAvailable(bool available) { m_available = available; }
    const std::vector<std::shared_ptr<Record>>& panels() const { return m_panels; }

    std::unique_ptr<MaskPanel> createPanel(quint32 displayIdentifier, const QString& title) override;

private:
    FakeWindowServer& m_windowServer;
    bool m_available = true;
    quint64 m_nextNumber = 9000;
    std::vector<std::shared_ptr<Record>> m_panels;
};
