#pragma once

#include "Runtime/Notice.hpp"

// Where the session's own channel tells when the desktop switched to another virtual desktop (workspace): switched()
// is posted on the main thread, once for each switch. Made and used on the main thread.
class DesktopSwitches {
public:
    virtual ~DesktopSwitches() = default;

    Notice& switched() { return m_switched; }

private:
    Notice m_switched;
};
