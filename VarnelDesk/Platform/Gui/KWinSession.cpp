#include "Platform/Gui/SessionBackends.hpp"

SessionBackends kwinBackends() {
    return otherWaylandBackends();
}
