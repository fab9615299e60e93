/*
 * Takes the startup id and activation token from the environment, replacing a value that fails the
 * check with an empty one. The launch time and the message that ends the startup sequence are both
 * derived from the stored id, and neither checks it again.
 */
#include "Platform/Xdg/LaunchActivation.hpp"

#include <QtGlobal>

#include <algorithm>
#include <charconv>

namespace {

QByteArray validOrEmpty(QByteArray value) {
    return LaunchActivation::isValid(value) ? value : QByteArray();
}

} // namespace

LaunchActivation LaunchActivation::fromEnvironment() {
    return {validOrEmpty(qgetenv("DESKTOP_STARTUP_ID")), validOrEmpty(qgetenv("XDG_ACTIVATION_TOKEN"))};
}

bool LaunchActivation::isValid(QByteArrayView value) {
    return !value.isEmpty() && value.size() <= maximumLength &&
           std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

std::optional<std::uint32_t> LaunchActivation::startupTime() const {
    const qsizetype marker = startupId.lastIndexOf("_TIME");
    if (marker < 0)
        return std::nullopt;
    // Five is the length of "_TIME", so an id ending in "_TIME85" is parsed from the 8 and gives
    // 85. "_TIME85x" stops short of the end and a number beyond 32 bits sets the error, so both
    // give no time.
    const char* first = startupId.constData() + marker + 5;
    const char* last = startupId.constData() + startupId.size();
    std::uint32_t time = 0;
    const auto [end, error] = std::from_chars(first, last, time);
    // 0 is CurrentTime in X11, not a time.
    if (first == last || error != std::errc() || end != last || time == 0)
        return std::nullopt;
    return time;
}

QByteArray LaunchActivation::removeMessage() const {
    QByteArray message = QByteArrayLiteral("remove: ID=");
    for (const char c : startupId) {
        // The protocol's escape: a backslash makes the next byte literal.
        if (c == ' ' || c == '"' || c == '\\')
            message += '\\';
        message += c;
    }
    return message;
}
