#include "wayland/OutputPixels.hpp"
#include "wayland/SharedSessions.hpp"

#include "Handoff/TransitionMask.hpp"
#include "Handoff/ZEDIOutputRestoration.hpp"
#include "Platform/Gui/GuiDisplayServer.hpp"
#include "Platform/Gui/GuiMaskSurface.hpp"
#include "Platform/Gui/GuiPlatform.hpp"
#include "Platform/Platform.hpp"
#include "Platform/SessionKind.hpp"
#include "Platform/Sleep.hpp"
#include "Platform/Wayland/KWin/KWinFakeInput.hpp"
#include "Platform/Wayland/KWin/KWinWindows.hpp"
#include "Platform/Wayland/Sway/SwayWindows.hpp"
#include "atspi/PrivateBus.hpp"
#include "support/IsolatedSession.hpp"
#include "support/RunTask.hpp"

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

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

// The compositor's windows, as the application reads them on this session.
std::shared_ptr<WindowTracker> sessionWindows() {
    switch (sessionKind()) {
    case SessionKind::wlroots:
        return std::make_shared<SwayWindows>(qgetenv("SWAYSOCK"));
    case SessionKind::kwin:
        return std::make_shared<KWinWindows>();
    default:
        return nullptr;
    }
}

// The audience mask on the named output, as the handoff opens it, with the compositor's windows as the application
// hands them to it; it reports once it is on screen.
int maskProbe(int argc, char** argv) {
    QApplication app(argc, argv);
    QScreen* chosen = nullptr;
    QByteArrayList names;
    for (QScreen* screen : QGuiApplication::screens()) {
        names.append(screen->name().toUtf8());
        if (screen->name() == QString::fromLocal8Bit(argv[2]))
            chosen = screen;
    }
    if (!chosen) {
        say("no such screen among " + names.join(' '));
        return 1;
    }
    const auto windows = sessionWindows();
    GuiMaskSurface surface(windows);
    auto panel = surface.createPanel(GuiDisplayServer::identifier(*chosen), chosen->geometry(),
                                     QStringLiteral("Quorvel Mask Probe"));
    if (!panel) {
        say("no panel");
        return 1;
    }
    // Shown once the compositor's windows can be read, as they can long before a handoff in the application.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (windows && !windows->windows())
            return;
        if (!panel->isVisible())
            panel->show();
        if (panel->isUnoccluded()) {
            say("shown");
            poll.stop();
        }
    });
    poll.start(20);
    // Ends, as the application does, when its standard input closes.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            app.quit();
    });
    return app.exec();
}

QJsonObject rectJson(const QRectF& rect) {
    return {{"x", rect.x()}, {"y", rect.y()}, {"width", rect.width()}, {"height", rect.height()}};
}

// The second output, right of the first.
QScreen* rightmostScreen() {
    QScreen* right = nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (!right || screen->geometry().x() > right->geometry().x())
            right = screen;
    }
    return right;
}

// The window list as the handoff reads it, on the session this process runs in (argv[2]: "sway" or "kwin"). With
// argv[3] a title: waits until the window of that title is the front one filling the second output. With "--mask":
// opens a mask panel there, looks it up by its title before showing it, as the handoff does, and waits until it is
// the front window of that output. Prints one JSON line of what it found (or, after 15 s, of what it saw last).
int windowListProbe(int argc, char** argv) {
    QApplication app(argc, argv);
    std::shared_ptr<WindowTracker> desktop;
    if (std::strcmp(argv[2], "kwin") == 0)
        desktop = std::make_shared<KWinWindows>();
    else
        desktop = std::make_shared<SwayWindows>(qgetenv("SWAYSOCK"));
    GuiDisplayServer server(desktop);
    platform().setDisplayServer(server);
    QScreen* screen = rightmostScreen();
    const bool mask = std::strcmp(argv[3], "--mask") == 0;
    const QString title = mask ? QStringLiteral("Quorvel audience mask test") : QString::fromLocal8Bit(argv[3]);
    std::unique_ptr<MaskPanel> panel;
    std::optional<quint32> numberBeforeShown;
    QJsonObject report{{"screen", rectJson(screen->geometry())}};
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (mask && !panel) {
            GuiMaskSurface surface;
            panel = surface.createPanel(GuiDisplayServer::identifier(*screen), screen->geometry(), title);
            numberBeforeShown = TransitionMask::globalWindowID(title);
            report.insert("numberBeforeShown", numberBeforeShown ? qint64(*numberBeforeShown) : -1);
            panel->show();
        }
        // The handoff's own reading: the on-screen windows that fill the output, front first.
        const auto covering = ZEDIOutputRestoration::visibleWindows(screen->geometry());
        const auto list = server.windowList();
        if (covering.empty() || !list)
            return;
        const auto front = std::find_if(list->begin(), list->end(), [&](const WindowInfo& window) {
            return window.number == covering.front().number;
        });
        if (front == list->end())
            return;
        report.insert("front", QJsonObject{{"number", qint64(front->number)},
                                           {"pid", front->ownerProcessIdentifier},
                                           {"title", front->title},
                                           {"bounds", rectJson(front->bounds)}});
        if (front->title == title) {
            say(QJsonDocument(report).toJson(QJsonDocument::Compact));
            app.exit(0);
        }
    });
    QTimer::singleShot(15000, &app, [&] {
        report.insert("timedOut", true);
        say(QJsonDocument(report).toJson(QJsonDocument::Compact));
        app.exit(1);
    });
    poll.start(50);
    return app.exec();
}

// The displays as a laptop has them: the leftmost output is the built-in panel, which a headless one is not named as.
class LaptopDisplays final : public DisplayServer {
public:
    explicit LaptopDisplays(DisplayServer& server) : m_server(server) {}

    std::optional<std::vector<WindowInfo>> windowList() override { return m_server.windowList(); }
    std::optional<QString> windowPlacesUnavailableReason() override { return m_server.windowPlacesUnavailableReason(); }
    std::optional<std::vector<DisplayInfo>> displays() override {
        auto displays = m_server.displays();
        if (displays && !displays->empty()) {
            const auto left = std::min_element(displays->begin(), displays->end(), [](const auto& a, const auto& b) {
                return a.bounds.left() < b.bounds.left();
            });
            left->isBuiltIn = true;
        }
        return displays;
    }

private:
    DisplayServer& m_server;
};

// Whether every pixel the compositor shows on the output is black; none when it cannot be copied (KWin).
std::optional<bool> outputAllBlack(const QString& output) {
    const auto copy = copyOutput(output);
    const QImage* image = std::get_if<QImage>(&copy);
    if (!image)
        return std::nullopt;
    for (int y = 0; y < image->height(); ++y) {
        for (int x = 0; x < image->width(); ++x) {
            if ((image->pixel(x, y) & 0xFFFFFFu) != 0)
                return false;
        }
    }
    return true;
}

// The title of the window with the keyboard focus, as sway lists it.
QString swayFocusedTitle() {
    SwayWindows windows(qgetenv("SWAYSOCK"));
    for (const DesktopWindow& window : windows.windows().value_or(std::vector<DesktopWindow>{})) {
        if (window.focused)
            return window.title;
    }
    return {};
}

// With the platform the application installs on the session this process runs in, as the handoff does: captures the
// output of the ZEDI stand-in of process argv[2] at Impress Start, checks it, shows the audience mask over it where
// the session has one and takes it down again; on sway it also copies what the audience output shows before and
// under the mask. Prints one JSON line of what it found.
int outputCaptureProbe(int argc, char** argv) {
    QApplication app(argc, argv);
    installGuiPlatform();
    LaptopDisplays displays(platform().displayServer());
    platform().setDisplayServer(displays);
    const qint32 zedi = QByteArray(argv[2]).toInt();
    const auto until = [](const std::function<bool()>& ready) {
        QDeadlineTimer deadline(20000);
        while (!ready() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return ready();
    };

    // Once the compositor's list and the bus have ZEDI's windows, as they have long before an Impress Start.
    QString captured;
    until([&] {
        captured = runTask(ZEDIOutputRestoration::capture(zedi));
        return captured == u"Remembered the fullscreen window on the external display.";
    });
    QJsonObject report{{"capture", captured}};
    report.insert("prerequisite", runTask(ZEDIOutputRestoration::experimentPrerequisiteFailure(zedi)).value_or(""));
    const auto audience = runTask(ZEDIOutputRestoration::experimentAudienceDisplay());
    report.insert("audienceIsSecondOutput", audience == GuiDisplayServer::identifier(*rightmostScreen()));
    report.insert("outputInFront", runTask(ZEDIOutputRestoration::experimentWindowVisibility(std::nullopt)).output);
    const QString audienceName = rightmostScreen()->name();
    if (const auto black = outputAllBlack(audienceName))
        report.insert("blackBeforeMask", *black);

    // Up until taken down, however long the compositor takes to show it.
    TransitionMask mask([](Instant, CancellationToken token) { return sleepFor(std::chrono::hours(1), token); });
    const auto token = mask.begin(std::make_shared<TransitionTiming>(), TransitionMaskLifetime::ms850);
    if (audience)
        mask.show(token, *audience, TransitionMaskPhase::activation);
    const auto maskNumber = mask.windowID(token);
    report.insert("maskShown", maskNumber.has_value());
    ZEDIOutputRestoration::Visibility masked;
    if (maskNumber)
        until([&] {
            masked = runTask(ZEDIOutputRestoration::experimentWindowVisibility(maskNumber));
            return masked.maskFrontmost == true;
        });
    report.insert("maskInFront", masked.maskFrontmost == true);
    report.insert("outputUnderMask", masked.output);
    if (sessionKind() == SessionKind::wlroots)
        report.insert("focusedUnderMask", swayFocusedTitle());
    // What sway draws there, once the mask's window is exposed.
    if (maskNumber && outputAllBlack(audienceName))
        report.insert("blackUnderMask", until([&] { return outputAllBlack(audienceName) == true; }));
    mask.end(token, QStringLiteral("output ready"));
    report.insert("outputInFrontAfterMask", until([] {
                      const auto after = runTask(ZEDIOutputRestoration::experimentWindowVisibility(std::nullopt));
                      return after.output;
                  }));
    say(QJsonDocument(report).toJson(QJsonDocument::Compact));
    return 0;
}

// With the platform the application installs on the session: remembers at Impress Start which windows of the ZEDI
// stand-in of process argv[2] are full screen, says "remembered", and once a line on its standard input tells that the
// show has ended gives back what the show took, printing one JSON line of the answer.
int fullScreenReturnProbe(int argc, char** argv) {
    QApplication app(argc, argv);
    installGuiPlatform();
    const qint32 zedi = QByteArray(argv[2]).toInt();
    // Once the compositor lists the output full screen, as it does long before an Impress Start.
    QDeadlineTimer deadline(20000);
    const auto listedFullScreen = [zedi] {
        const auto list = platform().displayServer().windowList().value_or(std::vector<WindowInfo>{});
        return std::any_of(list.begin(), list.end(), [zedi](const WindowInfo& window) {
            return window.ownerProcessIdentifier == zedi && window.isFullScreen;
        });
    };
    while (!listedFullScreen() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    runTask(ZEDIOutputRestoration::rememberFullScreen(zedi));
    say("remembered");
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') {
    }
    const auto given = runTask(ZEDIOutputRestoration::giveBackFullScreen());
    QJsonObject report;
    if (given)
        report = {{"message", given->message}, {"verified", given->verified}};
    say(QJsonDocument(report).toJson(QJsonDocument::Compact));
    return 0;
}

// Whether KWin lends its keyboard to this program, run from where it was started: "lent", or "refused" and why.
int kwinKeyboardProbe() {
    KWinFakeInput input(nullptr);
    const auto reason = input.unavailableReason();
    say(reason ? "refused " + reason->toUtf8() : QByteArray("lent"));
    return 0;
}

} // namespace

// The tests drive a headless sway and KWin of their own on a session bus of the run's own, with its accessibility
// bus; started with --qt-probe, --mask-probe, --window-list, --output-capture, --full-screen-return or --kwin-keyboard,
// the binary is instead a client of one of them.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--qt-probe") == 0)
        return qtProbe(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--mask-probe") == 0)
        return maskProbe(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--window-list") == 0)
        return windowListProbe(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--kwin-keyboard") == 0)
        return kwinKeyboardProbe();
    if (argc == 3 && std::strcmp(argv[1], "--output-capture") == 0)
        return outputCaptureProbe(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--full-screen-return") == 0)
        return fullScreenReturnProbe(argc, argv);
    // A probe lives in the session it was started in; the tests get a home of their own, the bus and each
    // compositor set theirs on top.
    const IsolatedSession isolated;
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
