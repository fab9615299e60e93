#include "gnome/GnomeSession.hpp"
#include "gnome/GnomeTestEnvironment.hpp"
#include "gnome/QuorvelHost.hpp"

#include "Platform/Gui/GuiDisplayServer.hpp"
#include "Platform/Gui/GuiMaskSurface.hpp"
#include "support/IsolatedSession.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// libdbus keeps a buffer of its first session lookup that it never frees; not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

// The Qt window the key tests drive: it writes "active" when it becomes the active window, "focus" when the keyboard
// focus enters it and "key NAME" for each key pressed in it, as key_probe.py does.
class KeyProbe final : public QWidget {
public:
    KeyProbe(const QString& log, const QString& title) : m_log(std::fopen(log.toLocal8Bit().constData(), "a")) {
        setWindowTitle(title);
        setFocusPolicy(Qt::StrongFocus);
        resize(320, 200);
    }
    ~KeyProbe() override {
        if (m_log)
            std::fclose(m_log);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Control || event->key() == Qt::Key_Shift)
            return;
        QString name = QKeySequence(event->key()).toString().toLower();
        if (event->modifiers() & Qt::ControlModifier)
            name += QStringLiteral("+ctrl");
        if (event->modifiers() & Qt::ShiftModifier)
            name += QStringLiteral("+shift");
        write("key " + name.toUtf8());
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowActivate)
            write("active");
        if (event->type() == QEvent::FocusIn)
            write("focus");
        return QWidget::event(event);
    }

private:
    void write(const QByteArray& line) {
        if (!m_log)
            return;
        std::fprintf(m_log, "%s\n", line.constData());
        std::fflush(m_log);
    }
    std::FILE* m_log;
};

int runQtProbe(int argc, char** argv) {
    QApplication app(argc, argv);
    KeyProbe probe(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    probe.show();
    return app.exec();
}

// The audience mask on the screen at argv[3] (0 the leftmost), opened as the handoff opens it. The shell's word is
// what the window gets: the output its surface entered and the size it was given. Writes "covered W H" once the mask
// is shown filling that screen; "seen SCREEN W H" for each other state it passes through.
int runMaskProbe(int argc, char** argv) {
    QApplication app(argc, argv);
    std::FILE* log = std::fopen(argv[2], "a");
    if (!log)
        return 1;
    auto screens = QGuiApplication::screens();
    std::sort(screens.begin(), screens.end(),
              [](QScreen* a, QScreen* b) { return a->geometry().x() < b->geometry().x(); });
    const int index = std::atoi(argv[3]);
    if (index < 0 || index >= screens.size()) {
        std::fprintf(log, "no screen %d of %d\n", index, int(screens.size()));
        std::fflush(log);
        return 1;
    }
    QScreen* chosen = screens.at(index);
    const QString title = QStringLiteral("Quorvel mask probe");
    GuiMaskSurface surface;
    const auto panel = surface.createPanel(GuiDisplayServer::identifier(*chosen), chosen->geometry(), title);
    panel->show();
    QByteArray last;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto windows = QGuiApplication::topLevelWindows();
        const auto found =
            std::find_if(windows.begin(), windows.end(), [&](QWindow* w) { return w->title() == title; });
        if (found == windows.end() || !panel->isUnoccluded())
            return;
        const QWindow* window = *found;
        const bool covers = window->screen() == chosen && window->size() == chosen->size();
        const QByteArray line =
            covers ? QByteArray("covered %1 %2") : QByteArray("seen " + window->screen()->name().toUtf8() + " %1 %2");
        const QByteArray text = QString::fromUtf8(line).arg(window->width()).arg(window->height()).toUtf8();
        if (text != last) {
            std::fprintf(log, "%s\n", text.constData());
            std::fflush(log);
            last = text;
        }
    });
    poll.start(20);
    return app.exec();
}

} // namespace

// The tests run in a GNOME Shell session of their own (GnomeSession), and skip where GNOME Shell is not installed.
// Started with --qt-probe, the binary is instead the Qt window the key tests drive; with --mask-probe, a mask; with
// --quorvel-host, Quorvel itself (QuorvelHost).
int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], GnomeTestEnvironment::qtProbeFlag) == 0)
        return runQtProbe(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], GnomeTestEnvironment::maskProbeFlag) == 0)
        return runMaskProbe(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], QuorvelHost::flag) == 0)
        return QuorvelHost::run(argc, argv);
    bool listing = false;
    for (int index = 1; index < argc; ++index)
        listing = listing || std::strncmp(argv[index], "--gtest_list_tests", 18) == 0;

    // A probe lives in the session it was started in; the tests get a home of their own, the session on top.
    const IsolatedSession isolated;
    GnomeSession session;
    auto& unavailable = GnomeTestEnvironment::unavailableReason();
    if (!listing)
        unavailable = session.start();
    GnomeTestEnvironment::sessionRoot() = session.root();
    QCoreApplication app(argc, argv);
    if (!listing && !unavailable)
        unavailable = session.waitUntilReady();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
