#pragma once

#include <QString>

// The two applications with menu bars that the tests drive over the accessibility bus, with the same menus:
//
//     File:  Save (Ctrl+Shift+S), a separator, Export ▸ PDF (Super+B), Disabled (never available)
//     Edit:  Copy (Ctrl+C)
//     Items: Item 1 … Item n (given a count)
//
// Each writes the title of every item it carries out to a log file, one line each. SIGUSR1 moves Save (the same item)
// from File to the end of Edit, and writes "moved". The Qt 6 one is this test binary started with --qt-menus; the
// GTK 3 one is gtk_menus.py, run by the system's Python with PyGObject.
namespace MenuApps {

inline constexpr const char* qtFlag = "--qt-menus";

// Runs the Qt application until it is terminated (or a minute has passed): argv[2] is the log, argv[3] the class
// of its window (WM_CLASS, which a desktop entry's StartupWMClass names), argv[4] the number of items under Items.
int runQt(int argc, char** argv);

// Where the GTK application's script is; its arguments are the log, the window's class and the number of items.
QString gtkScript();

} // namespace MenuApps
