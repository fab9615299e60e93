#include "x11/TestWindowManager.hpp"

#include "Platform/X11/X11Desktop.hpp"

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
    // Up to thirty seconds for it to take over the screen, on a loaded machine.
    const X11Desktop desktop(qgetenv("DISPLAY"));
    for (int tries = 0; tries < 600 && !desktop.hasWindowManager(); ++tries)
        usleep(50'000);
    if (!desktop.hasWindowManager() || !managesNewWindows())
        std::fprintf(stderr, "%s did not take over the screen\n", name.constData());
}

// It announces itself before it handles windows: wait until a probe window gets its frame. A window mapped while the
// manager is still starting up can slip past it and is never framed, so each try maps a fresh probe.
bool TestWindowManager::managesNewWindows() {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(x.get()))
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
    bool framed = false;
    for (int probes = 0; probes < 30 && !framed; ++probes) {
        const xcb_window_t probe = xcb_generate_id(x.get());
        xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, probe, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(x.get(), probe);
        for (int tries = 0; tries < 20 && !framed; ++tries) {
            auto* tree = xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), probe), nullptr);
            framed = tree && tree->parent != root;
            std::free(tree);
            if (!framed)
                usleep(50'000);
        }
        xcb_destroy_window(x.get(), probe);
    }
    std::free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
    return framed;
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
