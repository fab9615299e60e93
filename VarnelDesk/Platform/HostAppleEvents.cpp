#include "Platform/HostAppleEvents.hpp"

qint32 HostAppleEvents::automationPermission(const QString&, bool) {
    return applicationNotRunning;
}

AppleEventReply HostAppleEvents::send(const AppleEventRequest&) {
    throw AppleEventError(applicationNotRunning);
}
