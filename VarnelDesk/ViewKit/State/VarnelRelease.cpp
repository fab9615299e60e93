#include "ViewKit/State/VarnelRelease.hpp"

namespace {

std::optional<QString> named(const char* value) {
    const QString text = QString::fromUtf8(value);
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

} // namespace

namespace VarnelRelease {

QString versionOf(const std::optional<QString>& version) {
    return version.value_or(QStringLiteral("Development"));
}

QString buildOf(const std::optional<QString>& build) {
    return build.value_or(QStringLiteral("\u2014"));
}

// The build system names both; either may be empty in a development build.
QString version() {
    static const QString value = versionOf(named(QUORVEL_RELEASE_VERSION));
    return value;
}

QString build() {
    static const QString value = buildOf(named(QUORVEL_RELEASE_BUILD));
    return value;
}

QString line() {
    return QStringLiteral("Version %1 \u00b7 Build %2").arg(version(), build());
}

} // namespace VarnelRelease
