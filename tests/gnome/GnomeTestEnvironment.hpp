#pragma once

#include <QString>

#include <optional>

// What the test program's main set up before the tests run (see GnomeSession).
namespace GnomeTestEnvironment {

inline constexpr const char* qtProbeFlag = "--qt-probe";
inline constexpr const char* maskProbeFlag = "--mask-probe";

// Why the tests cannot run here; none when they can.
inline std::optional<QString>& unavailableReason() {
    static std::optional<QString> reason;
    return reason;
}

// The session's temporary folder.
inline QString& sessionRoot() {
    static QString root;
    return root;
}

} // namespace GnomeTestEnvironment
