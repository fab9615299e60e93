#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

// A window as its desktop labels it: on X11 by WM_CLASS, on Wayland by its app_id in the class's place.
struct LabelledWindow {
    std::uint32_t window = 0;
    pid_t pid = 0;       // its process, else 0
    QString instance;    // WM_CLASS's first part (a Wayland window's resource name)
    QString wmClass;     // WM_CLASS's second part, or a Wayland window's app_id
    bool iconic = false; // minimised
};

// Which installed application each window of a desktop belongs to. One process may host several
// applications, each naming its windows by WM_CLASS (LibreOffice's Writer and Impress editors are one soffice.bin);
// the windows of a process that name no installed application (Impress's slide show and Presenter Console, dialogs)
// are the process's own and go with whichever of its applications is in front. Pure; any thread.
namespace WindowOwnership {

// What tells an installed application's windows apart.
struct Identity {
    QString id;
    QString name;
    QString wmClass;          // StartupWMClass; when set, only it decides
    QString executable;       // the program's file name
    QStringList scripts = {}; // the absolute paths the command line hands its program (a script an interpreter runs)
};

// The names the kernel gives a process: its command name (up to 15 bytes) and its program's file name, and the
// arguments it was started with; and the entry this program started it from, where it did (see EntryLaunches).
struct ProcessNames {
    QString command;
    QString program;
    QStringList arguments = {};
    QString launchedAs = {};
};

// The process, started with these arguments, runs the scripts the entry hands its program (all of them; true for an
// entry that hands it none): an interpreter's process is the entry's only while it runs the entry's script.
bool runsScripts(const Identity& identity, const QStringList& arguments);
// The window names the application by its StartupWMClass.
bool namesByClass(const Identity& identity, const LabelledWindow& client);
// The window or its process names the application, which has no StartupWMClass, by its program, and the process runs
// the application's scripts, so one Python program's window is not taken for another's.
bool namesByProgram(const Identity& identity, const LabelledWindow& client, const ProcessNames& names);

// This program started the process from the entry of the application, which has no StartupWMClass: its command line
// may run its program through a wrapper (`sh -c`, `env`, a launcher script) that names it in no other way.
bool isLaunchOf(const Identity& identity, const ProcessNames& names);
// The application among `identities` the process is a launch of.
std::optional<std::size_t> launchIdentity(const std::vector<Identity>& identities, const ProcessNames& names);

// The application a process is, from its windows front first: the first window that names one by class, else the
// one it was started as (launchIdentity), else the first whose program names one, an entry that hands the program a
// script the process runs before any other. An index into `identities`; none when nothing names one.
std::optional<std::size_t> processIdentity(const std::vector<LabelledWindow>& windows,
                                           const std::vector<Identity>& identities, const ProcessNames& names);
// The application in front when `active` is in front, given its process's windows front first: the one the window
// names by class, else the process's.
std::optional<std::size_t> frontIdentity(const LabelledWindow& active, const std::vector<LabelledWindow>& windows,
                                         const std::vector<Identity>& identities, const ProcessNames& names);
// Whether the application's own windows include this window of its process: with a StartupWMClass, those that carry
// it (an Impress editor, never the slide show, the Presenter Console or a Writer document); without one, every window.
bool owns(const Identity& identity, const LabelledWindow& client);
// Whether the window of its process comes forward with the application: its own, or one that names no installed
// application by class (a dialog, the slide show); never another application's (a Writer document).
bool goesWith(const Identity& identity, const LabelledWindow& client, const std::vector<Identity>& identities);

} // namespace WindowOwnership
