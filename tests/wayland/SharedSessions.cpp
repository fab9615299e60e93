/*
 * Owns the run's sway and KWin sessions: each is built on the first call for it and then shared by
 * later callers until stop() ends both.
 */
#include "wayland/SharedSessions.hpp"

#include "wayland/KWinSession.hpp"
#include "wayland/SwaySession.hpp"

#include <memory>

namespace {

std::unique_ptr<SwaySession> swaySession;
std::unique_ptr<KWinSession> kwinSession;

} // namespace

namespace SharedSessions {

std::optional<QString>& busFailure() {
    // Reads as a failure until it is reset.
    static std::optional<QString> failure = QStringLiteral("not started");
    return failure;
}

SwaySession& sway() {
    if (!swaySession)
        swaySession = std::make_unique<SwaySession>();
    return *swaySession;
}

KWinSession& kwin() {
    if (!kwinSession)
        kwinSession = std::make_unique<KWinSession>();
    return *kwinSession;
}

void stop() {
    kwinSession.reset();
    swaySession.reset();
}

} // namespace SharedSessions
