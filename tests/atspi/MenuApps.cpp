#include "atspi/MenuApps.hpp"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <csignal>
#include <unistd.h>

namespace {

// SIGUSR1 reaches the event loop through a pipe.
int movePipe[2] = {-1, -1};

} // namespace

QString MenuApps::gtkScript() {
    return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/atspi/gtk_menus.py");
}

int MenuApps::runQt(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    QFile log(QString::fromLocal8Bit(argv[2]));
    log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    const QByteArray wmClass = argc > 3 ? QByteArray(argv[3]) : QByteArray("QuorvelQtMenus");
    const int items = argc > 4 ? QByteArray(argv[4]).toInt() : 0;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Qt Menus"));
    window.setGeometry(300, 200, 360, 240);
    auto add = [&log](QMenu* menu, const QString& title, const QKeySequence& keys = {}) {
        auto* action = menu->addAction(title);
        action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, [&log, title] { log.write(title.toUtf8() + '\n'); });
        return action;
    };
    auto* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    auto* save = add(file, QStringLiteral("Save"), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    file->addSeparator();
    add(file->addMenu(QStringLiteral("Export")), QStringLiteral("PDF"), QKeySequence(QStringLiteral("Meta+B")));
    add(file, QStringLiteral("Disabled"))->setEnabled(false);
    auto* edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("Copy"), QKeySequence(QStringLiteral("Ctrl+C")));

    // SIGUSR1 moves Save, the same action, from File to the end of Edit.
    if (pipe(movePipe) == 0) {
        std::signal(SIGUSR1, [](int) { [[maybe_unused]] const auto written = write(movePipe[1], "m", 1); });
        auto* moves = new QSocketNotifier(movePipe[0], QSocketNotifier::Read, &app);
        QObject::connect(moves, &QSocketNotifier::activated, [&log, file, edit, save] {
            char byte = 0;
            [[maybe_unused]] const auto read = ::read(movePipe[0], &byte, 1);
            file->removeAction(save);
            edit->addAction(save);
            log.write("moved\n");
        });
    }
    if (items > 0) {
        auto* many = window.menuBar()->addMenu(QStringLiteral("Items"));
        for (int index = 1; index <= items; ++index)
            add(many, QStringLiteral("Item %1").arg(index));
    }

    window.winId();
    // Labelled as a desktop entry's StartupWMClass names it.
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    const QByteArray label = wmClass.toLower() + '\0' + wmClass + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, uint32_t(label.size()), label.constData());
    window.show();
    QTimer::singleShot(60'000, &app, &QCoreApplication::quit);
    return app.exec();
}
