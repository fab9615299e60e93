#include "support/FakeMaskSurface.hpp"

#include "Platform/Platform.hpp"

#include <unistd.h>

class FakeMaskPanel final : public MaskPanel {
public:
    FakeMaskPanel(FakeMaskSurface& surface, std::shared_ptr<FakeMaskSurface::Record> record)
        : m_surface(surface), m_record(std::move(record)) {}
    ~FakeMaskPanel() override {
        if (!m_record->closed)
            close();
    }

    QRectF frame() const override { return m_record->frame; }
    quint64 windowId() const override { return m_record->shown ? m_record->number : 0; }
    bool isVisible() const override { return m_record->shown; }
    bool isOnCurrentDesktop() const override { return m_surface.m_onCurrentDesktop; }
    bool isUnoccluded() const override { return m_record->shown; }
    void show() override {
        if (m_record->closed)
            return;
        ++m_record->shows;
        if (!m_record->shownAt)
            m_record->shownAt = platform().clock().now();
        m_record->shown = true;
        m_surface.list(*m_record);
    }
    void close() override {
        ++m_record->closes;
        if (!m_record->closedAt)
            m_record->closedAt = platform().clock().now();
        m_record->shown = false;
        m_record->closed = true;
        m_surface.unlist(*m_record);
    }

private:
    FakeMaskSurface& m_surface;
    std::shared_ptr<FakeMaskSurface::Record> m_record;
};

std::unique_ptr<MaskPanel> FakeMaskSurface::createPanel(quint32 displayIdentifier, const QRectF& frame,
                                                        const QString& title) {
    if (!m_available)
        return nullptr;
    const auto displays = m_displayServer.displays();
    if (!displays)
        return nullptr;
    for (const auto& display : *displays) {
        if (display.identifier != displayIdentifier)
            continue;
        auto record = std::make_shared<Record>();
        record->title = title;
        record->display = displayIdentifier;
        record->frame = m_frameOverride.value_or(frame);
        record->number = m_nextNumber++;
        record->createdAt = platform().clock().now();
        m_panels.push_back(record);
        list(*record);
        return std::make_unique<FakeMaskPanel>(*this, record);
    }
    return nullptr;
}

// Keeps the panel's entry in the window list: behind everything while hidden, in front once shown.
void FakeMaskSurface::list(const Record& record) {
    if (!m_listed)
        return;
    auto windows = m_displayServer.windowList();
    if (!windows)
        return;
    std::erase_if(*windows, [&](const WindowInfo& window) { return window.number == record.number; });
    const WindowInfo entry{record.number, getpid(), 1000, record.frame, record.title, record.shown};
    if (record.shown)
        windows->insert(windows->begin(), entry);
    else
        windows->push_back(entry);
    m_displayServer.setWindows(std::move(windows));
}

void FakeMaskSurface::unlist(const Record& record) {
    auto windows = m_displayServer.windowList();
    if (!windows)
        return;
    if (std::erase_if(*windows, [&](const WindowInfo& window) { return window.number == record.number; }) > 0)
        m_displayServer.setWindows(std::move(windows));
}
