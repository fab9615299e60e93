#pragma once

#include <QString>

#include <optional>

struct xcb_connection_t;

// Qt ends the process with abort() when its platform cannot start, as without a display (a text console, an ssh
// session). Made before the application object: one sentence saying what is missing, or nothing when the windows
// have somewhere to go. A platform other than X11 chosen by hand (QT_QPA_PLATFORM) is left to Qt.
//
// The check keeps its connection to the X server until it is destroyed: a server whose last client leaves resets,
// and refuses the application's own connection while it does. Destroy it once the application has connected.
class DisplayCheck {
public:
    DisplayCheck();
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    const std::optional<QString>& missing() const { return m_missing; }

private:
    std::optional<QString> check();

    xcb_connection_t* m_connection = nullptr;
    std::optional<QString> m_missing;
};
