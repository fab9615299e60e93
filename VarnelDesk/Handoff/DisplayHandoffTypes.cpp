/*
 * Maps each playback enumerator to its fixed name, and a value outside the three to a null
 * QString.
 */
#include "Handoff/DisplayHandoffTypes.hpp"

namespace DisplayHandoff {

QString caseName(Playback playback) {
    switch (playback) {
    case Playback::playing:
        return QStringLiteral("playing");
    case Playback::stopped:
        return QStringLiteral("stopped");
    case Playback::unknown:
        return QStringLiteral("unknown");
    }
    return {};
}

} // namespace DisplayHandoff
