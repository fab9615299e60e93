#include "Shell/MainWindow.hpp"

#include "Pages/Overview/StartupNoticeBox.hpp"
#include "Shell/MainWindowAttachment.hpp"
#include "Shell/ProductWindow.hpp"
#include "Shell/WindowRegistry.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>

MainWindow::MainWindow(VarnelModel& model, ProductPermissions& permissions, MainWindowTracker* tracker,
                       const ApplicationCommands& commands, QWidget* parent)
    : QMainWindow(parent), m_content(new ProductWindow(model, permissions, this)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Quorvel"));
    setCentralWidget(m_content);
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(screen ? fittedSize(screen->availableGeometry()) : defaultSize);

    // A desktop application's menus: Quit under File, About under Help. Updates come with the package.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    QAction* about = help->addAction(QStringLiteral("About Quorvel"));
    about->setObjectName(QStringLiteral("aboutAction"));
    QAction* quit = file->addAction(QStringLiteral("Quit Quorvel"));
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    if (commands.about)
        connect(about, &QAction::triggered, this, commands.about);
    if (commands.quit)
        connect(quit, &QAction::triggered, this, commands.quit);
    if (commands.openWindow)
        connect(m_content, &ProductWindow::windowRequested, this, commands.openWindow);
    // F10 opens the menu bar's first menu, as in GTK and KDE applications.
    auto* openMenus = new QAction(this);
    openMenus->setObjectName(QStringLiteral("openMenusAction"));
    openMenus->setShortcut(Qt::Key_F10);
    connect(openMenus, &QAction::triggered, this, [this] {
        QAction* first = menuBar()->actions().constFirst();
        menuBar()->setActiveAction(first);
        // With its first item current, so that the keyboard and a screen reader start inside the menu.
        if (QMenu* menu = first->menu(); menu && !menu->actions().isEmpty())
            menu->setActiveAction(menu->actions().constFirst());
    });
    addAction(openMenus);

    m_attachment = MainWindowAttachment::attach(this, tracker);
}

QSize MainWindow::fittedSize(const QRect& available) {
    const int border = WindowRegistry::decorationAllowance / 8;
    const QSize room(available.width() - 2 * border, available.height() - WindowRegistry::decorationAllowance);
    // The layout keeps the window at least as large as its content's minimum.
    return defaultSize.boundedTo(room);
}

MainWindow::~MainWindow() {
    m_attachment->detach();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // A key the focused button left alone comes here; a checkable one is Space's alone, as everywhere.
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (returnKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && button && !button->isCheckable() &&
        button->isEnabled() && isAncestorOf(button)) {
        event->accept();
        if (!event->isAutoRepeat())
            button->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::showStartupNotice(const StartupNotice& notice) {
    openStartupNotice(notice, this);
}
