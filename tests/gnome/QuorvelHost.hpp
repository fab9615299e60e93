#pragma once

// Quorvel as it runs on GNOME, for the tests that need its own window on the accessibility bus: a Qt application
// native on the shell's Wayland with a window shown, the backends the application installs there and its engine.
// Commands come one a line on standard input: "keys" turns keyboard control on as Settings does; "key ID CODE",
// "open ID" and "menu ID TITLE|TITLE|..." map a guided action for the desktop entry ID to /cue and send that cue over
// OSC. It writes "ready" once it listens, "keys on" once keys can be sent, "sent at MS" once a cue went out (the
// monotonic clock, in milliseconds), and
// "cue<TAB>STATUS<TAB>MILLISECONDS<TAB>DETAIL" as each cue ends (its record's status and duration).
namespace QuorvelHost {

inline constexpr const char* flag = "--quorvel-host";

int run(int argc, char** argv);

} // namespace QuorvelHost
