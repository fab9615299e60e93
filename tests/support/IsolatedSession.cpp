#include "support/IsolatedSession.hpp"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// Named after the program, so that a folder a killed run left behind says whose it was.
IsolatedSession::IsolatedSession()
    : m_root(QDir::tempPath() + u'/' + QString::fromLocal8Bit(program_invocation_short_name) +
             QStringLiteral("-home-XXXXXX")) {
    if (!m_root.isValid()) {
        std::fprintf(stderr, "cannot make a HOME of the tests' own under %s\n", qPrintable(QDir::tempPath()));
        std::exit(1);
    }
    const QString home = this->home();
    const QString runtime = m_root.filePath(QStringLiteral("runtime"));
    const auto set = [](const char* name, const QString& folder) {
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    };
    set("HOME", home);
    set("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    set("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    set("XDG_STATE_HOME", home + QStringLiteral("/.local/state"));
    set("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    set("XDG_RUNTIME_DIR", runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // No bus of the user's session: a test that needs one starts its own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(runtime) + "/no-session-bus");
    for (const char* name : {"AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN",
                             "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "SESSION_MANAGER"})
        qunsetenv(name);
}
