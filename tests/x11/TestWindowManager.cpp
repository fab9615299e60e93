#include "x11/TestWindowManager.hpp"

#include "Platform/Gui/X11Desktop.hpp"

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

QString TestWindowManager::requested() {
    return qEnvironmentVariable("QUORVEL_TEST_WINDOW_MANAGER");
}

TestWindowManager::TestWindowManager(const QString& program) {
    if (program.isEmpty())
        return;
    const QByteArray name = program.toLocal8Bit();
    m_pid = fork();
    if (m_pid == 0) {
        execlp(name.constData(), name.constData(), "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (m_pid < 0) {
        m_pid = 0;
        std::fprintf(stderr, "could not start %s\n", name.constData());
        return;
    }
    // Up to fifteen seconds for it to take over the screen, on a loaded machine.
    const X11Desktop desktop(qgetenv("DISPLAY"));
    for (int tries = 0; tries < 300 && !desktop.hasWindowManager(); ++tries)
        usleep(50'000);
    if (!desktop.hasWindowManager())
        std::fprintf(stderr, "%s did not take over the screen\n", name.constData());
}

TestWindowManager::~TestWindowManager() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    for (int tries = 0; tries < 60; ++tries) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        usleep(50'000);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}
