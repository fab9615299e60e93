#include "wayland/SharedSessions.hpp"

#include "Platform/Gui/GuiMaskSurface.hpp"
#include "Platform/Gui/GuiWindowServer.hpp"
#include "atspi/PrivateBus.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

void say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The Qt probe: the same reports as the GTK one.
class ProbeWindow final : public QWidget {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        QByteArrayList mods;
        if (event->modifiers() & Qt::ControlModifier)
            mods.append("ctrl");
        if (event->modifiers() & Qt::ShiftModifier)
            mods.append("shift");
        if (event->modifiers() & Qt::AltModifier)
            mods.append("alt");
        const QByteArray key = QKeySequence(event->key()).toString().toLower().toUtf8();
        say("key " + key + ' ' + (mods.isEmpty() ? QByteArray("-") : mods.join('+')));
    }
    void focusInEvent(QFocusEvent*) override { say("focus"); }
    void showEvent(QShowEvent*) override { say("shown"); }
};

int qtProbe(int argc, char** argv) {
    QApplication app(argc, argv);
    ProbeWindow window;
    window.setWindowTitle(QString::fromLocal8Bit(argv[2]));
    window.setFocusPolicy(Qt::StrongFocus);
    window.resize(300, 200);
    window.show();
    return app.exec();
}

// The audience mask on the named output, as the handoff opens it; it reports once it is on screen.
int maskProbe(int argc, char** argv) {
    QApplication app(argc, argv);
    QScreen* chosen = nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == QString::fromLocal8Bit(argv[2]))
            chosen = screen;
    }
    if (!chosen) {
        say("no such screen");
        return 1;
    }
    GuiMaskSurface surface;
    auto panel = surface.createPanel(GuiWindowServer::identifier(*chosen), chosen->geometry(),
                                     QStringLiteral("Quorvel Mask Probe"));
    if (!panel) {
        say("no panel");
        return 1;
    }
    panel->show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (panel->isUnoccluded()) {
            say("shown");
            poll.stop();
        }
    });
    poll.start(20);
    return app.exec();
}

} // namespace

// The tests drive a headless sway and KWin of their own on a session bus of the run's own, with its accessibility
// bus; started with --qt-probe or --mask-probe, the binary is instead a client of one of them.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--qt-probe") == 0)
        return qtProbe(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--mask-probe") == 0)
        return maskProbe(argc, argv);
    bool listing = false;
    for (int index = 1; index < argc; ++index)
        listing = listing || std::strncmp(argv[index], "--gtest_list_tests", 18) == 0;
    // The compositors' clients get their X display from Xwayland; the suite's own X server is not theirs, and the
    // bus launcher would announce its bus there.
    qunsetenv("DISPLAY");
    PrivateBus bus;
    auto& failure = SharedSessions::busFailure();
    if (!listing)
        failure = bus.start();
    QCoreApplication app(argc, argv);
    if (!listing && !failure)
        failure = bus.waitUntilReady();
    // Applications join and show their menus there only while it is on, as a desktop's settings turn it on.
    if (!listing && !failure && PrivateBus::setAccessibilityEnabled(true).type() != QDBusMessage::ReplyMessage)
        failure = QStringLiteral("the accessibility bus could not be turned on");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    SharedSessions::stop();
    return result;
}
