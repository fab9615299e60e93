#include "Shell/MainWindow.hpp"

#include "Shell/MainWindowAttachment.hpp"
#include "Shell/ProductWindow.hpp"

#include <QMenuBar>

MainWindow::MainWindow(VarnelModel& model, ProductPermissions& permissions, MainWindowTracker* tracker,
                       const ApplicationCommands& commands, QWidget* parent)
    : QMainWindow(parent), m_content(new ProductWindow(model, permissions, this)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Quorvel"));
    setCentralWidget(m_content);
    resize(defaultSize);

    // The application menu: About, then Check for Updates, then Quit.
    QMenu* application = menuBar()->addMenu(QStringLiteral("&Quorvel"));
    application->setObjectName(QStringLiteral("applicationMenu"));
    QAction* about = application->addAction(QStringLiteral("About Quorvel"));
    about->setObjectName(QStringLiteral("aboutAction"));
    QAction* updates = application->addAction(QStringLiteral("Check for Updates…"));
    updates->setObjectName(QStringLiteral("checkForUpdatesAction"));
    application->addSeparator();
    QAction* quit = application->addAction(QStringLiteral("Quit Quorvel"));
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    if (commands.about)
        connect(about, &QAction::triggered, this, commands.about);
    if (commands.checkForUpdates)
        connect(updates, &QAction::triggered, this, commands.checkForUpdates);
    if (commands.quit)
        connect(quit, &QAction::triggered, this, commands.quit);
    if (commands.openWindow)
        connect(m_content, &ProductWindow::windowRequested, this, commands.openWindow);

    m_attachment = MainWindowAttachment::attach(this, tracker);
}

MainWindow::~MainWindow() {
    m_attachment->detach();
}
