#include "support/FakeMaskSurface.hpp"

namespace {
class FakeMaskPanel final : public MaskPanel {
public:
    FakeMaskPanel(std::shared_ptr<FakeMaskSurface::Record> record, QRectF frame, quint64 number)
        : m_record(std::move(record)), m_frame(frame), m_number(number) {}
    ~FakeMaskPanel() override { close(); }

    QRectF frame() const override { return m_frame; }
    quint64 windowNumber() const override { return m_record->shown ? m_number : 0; }
    bool isVisible() const override { return m_record->shown && !m_record->closed; }
    void show() override {
        if (!m_record->closed)
            m_record->shown = true;
    }
    void close() override { m_record->closed = true; }

private:
    std::shared_ptr<FakeMaskSurface::Record> m_record;
    QRectF m_frame;
    quint64 m_number;
};
} // namespace

std::unique_ptr<MaskPanel> FakeMaskSurface::createPanel(quint32 displayIdentifier, const QString& title) {
    if (!m_available)
        return nullptr;
    const auto displays = m_windowServer.displays();
    if (!displays)
        return nullptr;
    for (const auto& display : *displays) {
        if (display.identifier == displayIdentifier) {
            auto record = std::make_shared<Record>(Record{title, displayIdentifier});
            m_panels.push_back(record);
            return std::make_unique<FakeMaskPanel>(record, display.bounds, m_nextNumber++);
        }
    }
    return nullptr;
}
