#pragma once

#include <QString>

#include <optional>

// The version and build of the running program, as the Settings page and the About window show them.
namespace VarnelRelease {

// "Development" when the build names no version.
QString version();
// "—" when the build names no build number.
QString build();
// "Version <version> · Build <build>".
QString line();

// The two values for what a build may or may not name; the functions above read this build's.
QString versionOf(const std::optional<QString>& version);
QString buildOf(const std::optional<QString>& build);

} // namespace VarnelRelease
