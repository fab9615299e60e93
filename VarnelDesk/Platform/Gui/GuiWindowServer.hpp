#pragma once

#include "Platform/HostWindowServer.hpp"

#include <QObject>

#include <mutex>

class QScreen;

// The displays from QScreen. Screens may only be read on the main thread, so a snapshot refreshed there on every
// screen change answers the other threads. Other applications' windows stay unlisted (HostWindowServer).
class GuiWindowServer final : public HostWindowServer {
public:
    GuiWindowServer(); // main thread, with a QGuiApplication
    ~GuiWindowServer() override;

    std::optional<std::vector<DisplayInfo>> displays() override;

    // A display identifier that stays the same for a screen across runs: a hash of its connector name.
    static quint32 identifier(const QScreen& screen);
    // The screen with that identifier, or null. Main thread.
    static QScreen* screen(quint32 identifier);

private:
    void refresh();
    void watch(QScreen* screen);

    QObject m_context;
    std::mutex m_mutex;
    std::vector<DisplayInfo> m_displays;
};
