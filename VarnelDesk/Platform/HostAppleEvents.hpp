#pragma once

#include "Platform/AppleEvents.hpp"

// There are no Apple Events here: every target counts as not running.
class HostAppleEvents final : public AppleEvents {
public:
    qint32 automationPermission(const QString& bundleIdentifier, bool askUser) override;
    // No process can be reached: the send fails as it does for a process that is gone.
    AppleEventReply send(const AppleEventRequest& request) override;
};
