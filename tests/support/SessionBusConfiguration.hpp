#pragma once

#include <QByteArray>
#include <QString>

// The configuration of a session bus of the tests' own, listening in `folder`: only the test run is on it, so
// everyone may own and call anything, and nothing is ever started for a name that has no owner.
inline QByteArray sessionBusConfiguration(const QString& folder) {
    return QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
        .arg(folder)
        .toUtf8();
}
