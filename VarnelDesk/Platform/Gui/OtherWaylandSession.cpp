#include "Platform/Gui/SessionBackends.hpp"

// A compositor without a channel of its own for windows or keys offers neither; the desktop portal's keyboard and the
// accessibility bus plug in here.
SessionBackends otherWaylandBackends() {
    return {};
}
