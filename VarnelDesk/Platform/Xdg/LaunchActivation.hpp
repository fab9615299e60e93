#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMetaType>

#include <cstdint>
#include <optional>

// What the desktop's launcher hands a program it starts, so that the window the start brings up may take the focus
// and the launch feedback (a busy cursor, a spinning icon) ends: the X11 startup notification id and the Wayland
// activation token. A start that hands over to the running Quorvel passes them on, so both are also outside input:
// only values of a bounded length and of the characters launchers use are kept.
struct LaunchActivation {
    // Longer than any launcher's id: a program name, a host name, a desktop entry's name and two numbers.
    static constexpr qsizetype maximumLength = 512;

    QByteArray startupId;       // DESKTOP_STARTUP_ID, e.g. "gnome-shell-1523-host-org.quorvel.Quorvel.desktop-2_TIME85"
    QByteArray activationToken; // XDG_ACTIVATION_TOKEN

    bool operator==(const LaunchActivation&) const = default;
    bool isEmpty() const { return startupId.isEmpty() && activationToken.isEmpty(); }

    // The values this process was started with. Read before the application object is made: Qt takes
    // DESKTOP_STARTUP_ID out of the environment when it connects to the X server.
    static LaunchActivation fromEnvironment();
    // 1 to `maximumLength` printable ASCII characters other than the space.
    static bool isValid(QByteArrayView value);

    // The X server time of the user's action that caused the launch: the number after the id's last "_TIME".
    std::optional<std::uint32_t> startupTime() const;
    // The startup notification message that ends the id's startup sequence.
    QByteArray removeMessage() const;
};

Q_DECLARE_METATYPE(LaunchActivation)
