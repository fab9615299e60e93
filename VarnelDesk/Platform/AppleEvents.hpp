#pragma once

#include "Platform/PlatformError.hpp"

#include <QString>

#include <QtGlobal>

#include <optional>
#include <sys/types.h>

// A four-character code: the four ASCII bytes of its text, the first byte most significant.
using FourCharCode = quint32;

constexpr FourCharCode fourCharCode(const char (&text)[5]) {
    return FourCharCode(quint8(text[0])) << 24 | FourCharCode(quint8(text[1])) << 16 |
           FourCharCode(quint8(text[2])) << 8 | FourCharCode(quint8(text[3]));
}

// One Apple Event to a process, sent with a reply port of its own and waited for.
struct AppleEventRequest {
    pid_t target = 0;
    FourCharCode eventClass = 0;
    FourCharCode eventID = 0;
    // The direct parameter "----": an object specifier for this property of the target application.
    std::optional<FourCharCode> property;
    // A signed 32-bit integer under "data".
    std::optional<qint32> data;
    qint32 sendMode = 0xA3; // wait for the reply, user interaction allowed, do not reconnect
    qint32 timeoutTicks = 120;
};

// The reply's direct result "----", read as its type allows.
struct AppleEventValue {
    std::optional<FourCharCode> enumerated; // an enumerated descriptor's code
    std::optional<qint32> int32Value;       // the signed 32-bit coercion, where there is one
    bool operator==(const AppleEventValue&) const = default;
};

struct AppleEventReply {
    std::optional<qint32> errorNumber;     // "errn"
    std::optional<QString> errorText;      // "errs"
    std::optional<AppleEventValue> result; // "----"
};

// A failed send, or an error a reply reports: the OS status code and its description.
class AppleEventError : public PlatformError {
public:
    explicit AppleEventError(qint32 code, std::optional<QString> description = std::nullopt)
        : PlatformError(description && !description->isEmpty() ? *description : describe(code)), m_code(code) {}
    qint32 code() const { return m_code; }

    // The platform's wording for a status that comes without a text of its own.
    static QString describe(qint32 code) {
        return QStringLiteral("The operation couldn\u2019t be completed. (OSStatus error %1.)").arg(code);
    }

private:
    qint32 m_code;
};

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

    // Sends the event and blocks until its reply arrives or the time-out passes. A nonzero send status throws
    // AppleEventError with that status; errors inside the reply are the caller's to read. Off the main thread.
    virtual AppleEventReply send(const AppleEventRequest& request) = 0;
};
