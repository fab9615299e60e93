#pragma once

#include "Platform/AppleEvents.hpp"

// There are no Apple Events here: every target counts as not running.
class HostAppleEvents final : public AppleEvents {
public:
    qint32 automationPermission(const QString& bundleIdentifier, bool askUser) override;
};
