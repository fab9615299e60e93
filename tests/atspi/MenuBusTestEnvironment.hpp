#pragma once

#include <QString>

#include <optional>

// Whether the test program could start its buses (see PrivateBus), set once by its main before the tests run.
namespace MenuBusTestEnvironment {

inline std::optional<QString>& unavailableReason() {
    static std::optional<QString> reason;
    return reason;
}

// Why the tests cannot run here; none when they can.
inline std::optional<QString> unavailable() {
    return unavailableReason();
}

} // namespace MenuBusTestEnvironment
