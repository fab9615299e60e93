#pragma once

#include <QByteArray>
#include <QString>

// The configuration of a bus of the tests' own, listening in `folder`: only the test run is on it, so everyone may
// own and call anything. A session bus that starts installed services starts what the system installs (the portals,
// the accessibility bus) when a name is first called; otherwise nothing is ever started for a name without an owner.
enum class TestBusType { session, system };

inline QByteArray busConfiguration(const QString& folder, TestBusType type, bool startsInstalledServices) {
    return QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>%2</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>%3
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
        .arg(folder, type == TestBusType::session ? QStringLiteral("session") : QStringLiteral("system"),
             startsInstalledServices ? QStringLiteral("\n  <standard_session_servicedirs/>") : QString())
        .toUtf8();
}

inline QByteArray sessionBusConfiguration(const QString& folder) {
    return busConfiguration(folder, TestBusType::session, false);
}
