#include "Shell/CommandLine.hpp"
#include "Shell/DesktopIdentity.hpp"
#include "Shell/SingleInstance.hpp"
#include "Shell/TerminationSignals.hpp"
#include "Shell/VarnelApp.hpp"

#include "Platform/Gui/GuiPlatform.hpp"
#include "Platform/Xdg/LaunchActivation.hpp"
#include "Shell/DisplayCheck.hpp"
#include "Shell/LaunchFeedback.hpp"
#include "ViewKit/ButtonKeys.hpp"
#include "ViewKit/FocusRing.hpp"
#include "ViewKit/MenuKeys.hpp"
#include "ViewKit/ProductAccessibility.hpp"
#include "ViewKit/ProductStyle.hpp"
#include "ViewKit/ProductSymbol.hpp"
#include "ViewKit/ProductTheme.hpp"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    // Answered on a console too, so before anything asks for a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const auto answer = CommandLine::immediateAnswer(arguments)) {
        std::fputs(qPrintable(*answer), stdout);
        return 0;
    }
    // Read before the application object, which takes the startup id out of the environment.
    const LaunchActivation launch = LaunchActivation::fromEnvironment();
    auto display = std::make_unique<DisplayCheck>();
    if (const auto& missing = display->missing()) {
        std::fprintf(stderr, "%s\n", qPrintable(*missing));
        return 1;
    }
    QApplication application(argc, argv);
    display.reset();
    // Quorvel keeps running in the tray when its windows close.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second start brings the running one's main window forward and ends.
    SingleInstance instance;
    switch (instance.start(launch)) {
    case SingleInstance::Start::first:
        break;
    case SingleInstance::Start::forwarded:
        return 0;
    case SingleInstance::Start::unanswered:
        // No window is coming, so the launcher's feedback ends here rather than at its time-out.
        LaunchFeedback::end(launch);
        std::fputs("Quorvel is already running but does not answer; end that process, then start Quorvel again.\n",
                   stderr);
        return 1;
    }

    // Named once it is the one that runs: a second start only forwards.
    applyDesktopIdentity();
    // Fusion with our measures draws our palettes faithfully on every desktop.
    ProductStyle::install();
    ProductSymbol::installThemeFallback();
    ProductAccessibility::install();
    FocusRing::install();
    ButtonKeys::install();
    MenuKeys::install();
    installGuiPlatform();

    VarnelApp app;
    QObject::connect(&instance, &SingleInstance::reopenRequested, &app, &VarnelApp::openForLaunch);

    // A termination signal quits as the menu's Quit does: work drains, then the application ends.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [&app] { app.model().quit(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &app,
                     [&app] { app.delegate().applicationWillTerminate(); });

    // System follows the desktop's light or dark choice as it changes.
    ProductTheme::shared().followDesktop();
    app.launch();
    return QApplication::exec();
}
