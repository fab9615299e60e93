#include "x11/KeyRecorder.hpp"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <csignal>
#include <cstring>

namespace {

class RecorderWindow : public QWidget {
public:
    explicit RecorderWindow(const QString& path) : m_file(path) {
        m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        setWindowTitle(QStringLiteral("Quorvel key recorder"));
        setGeometry(300, 200, 320, 200);
    }

protected:
    bool event(QEvent* event) override {
        // Keys that could be shortcuts arrive as key presses too.
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override { record("down", event); }
    void keyReleaseEvent(QKeyEvent* event) override { record("up", event); }

private:
    void record(const char* kind, QKeyEvent* event) {
        if (event->isAutoRepeat())
            return;
        m_file.write(QByteArray(kind) + ' ' + QByteArray::number(event->nativeScanCode()) + ' ' +
                     QByteArray::number(event->nativeModifiers()) + '\n');
    }

    QFile m_file;
};

} // namespace

int KeyRecorder::run(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    RecorderWindow window(QString::fromLocal8Bit(argv[2]));
    window.winId();
    // Labelled as a desktop entry's StartupWMClass names it.
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    const QByteArray label = QByteArray(wmInstance) + '\0' + wmClass + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, uint32_t(label.size()), label.constData());
    // Shown without asking for the focus: bringing it forward is the host's work.
    window.show();
    // Never outlives a broken test run for long.
    QTimer::singleShot(60'000, &app, &QCoreApplication::quit);
    return app.exec();
}
