#pragma once

#include <QString>

#include <optional>

class KWinSession;
class SwaySession;

// What the run's tests share: a session bus with an accessibility bus of the run's own (started by main, before the
// application object), and one sway and one KWin on it, each started on first use and stopped when the run ends.
namespace SharedSessions {

// Why the run's buses are not there; none when they run.
std::optional<QString>& busFailure();
SwaySession& sway();
KWinSession& kwin();
// Stops both compositors (main, once the tests ran, before the buses go).
void stop();

} // namespace SharedSessions
