#pragma once

#include <QString>

#include <QtGlobal>

// Apple Events to other applications and the user's consent to automate them.
class AppleEvents {
public:
    virtual ~AppleEvents() = default;

    // Result codes of the consent query.
    static constexpr qint32 permissionGranted = 0;
    static constexpr qint32 applicationNotRunning = -600;
    static constexpr qint32 permissionDenied = -1743;
    static constexpr qint32 permissionNeedsApproval = -1744;

    // Whether this application may automate the one with `bundleIdentifier`, as the platform's result code
    // (0 allowed, -1744 would ask, -1743 denied, -600 not running, anything else unavailable). With `askUser`
    // the platform may ask the user first. Blocks: call it off the main thread.
    virtual qint32 automationPermission(const QString& bundleIdentifier, bool askUser) = 0;
};
