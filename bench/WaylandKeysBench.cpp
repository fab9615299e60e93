// A shortcut (Ctrl+S down and up) sent on sway and on KWin, each a compositor of the run's own with a GTK window in
// front: through Quorvel's keyboard (the front checked with the compositor, the modifiers pressed and released) and,
// as the baseline, through a direct client that sends the same four keys over the same protocol and waits for the
// compositor as Quorvel does. Run it as root or as a user who may start sway; each case is skipped where its
// compositor cannot start.
#include "BenchSupport.hpp"

#include "Platform/Gui/GuiKeyboard.hpp"
#include "Platform/Keys/KeyCodeTable.hpp"
#include "Platform/Wayland/KWin/KWinFakeInput.hpp"
#include "Platform/Wayland/KWin/KWinWindows.hpp"
#include "Platform/Wayland/Sway/SwayWindows.hpp"
#include "Platform/Wayland/Sway/WlrootsVirtualKeyboard.hpp"
#include "atspi/PrivateBus.hpp"
#include "wayland/KWinSession.hpp"
#include "wayland/SharedSessions.hpp"
#include "wayland/SwaySession.hpp"

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QDeadlineTimer>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The code handed to Quorvel's createKeyEvent; the direct client sends the raw codes below
// instead, for example 39 - 8 = 31 for S.
constexpr quint16 keyS = 1;
// X keycodes: Control_L, S.
constexpr std::uint32_t controlKey = 37 - 8, sKey = 39 - 8;

// The direct client: the protocol's requests and nothing else.
struct DirectClient {
    // Connects by the environment (WAYLAND_DISPLAY, XDG_RUNTIME_DIR), so the compositor's session
    // must be entered before a client is constructed. Null when no connection could be made, and
    // then the pointers below stay null too.
    wl_display* display = wl_display_connect(nullptr);
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    org_kde_kwin_fake_input* fakeInput = nullptr;

    // Runs inside the constructor's first round trip, once per global the compositor announces.
    // The first seat is kept; the last argument of each bind is the interface version the client
    // speaks.
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
        auto* self = static_cast<DirectClient*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat)
            self->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
            self->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
        else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
            self->fakeInput = static_cast<org_kde_kwin_fake_input*>(
                wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    }
    // Nothing here reacts to a global going away, but libwayland aborts on a null listener entry,
    // so the slot needs a function.
    static void remove(void*, wl_registry*, std::uint32_t) {}

    DirectClient() {
        // Static because libwayland keeps the pointer to the listener rather than a copy of it.
        static const wl_registry_listener listener{&global, &remove};
        if (!display)
            return;
        wl_registry_add_listener(wl_display_get_registry(display), &listener, this);
        // The globals arrive as events; without this round trip manager, seat and fakeInput would
        // still be null in the checks below.
        wl_display_roundtrip(display);
        if (manager && seat) {
            // The virtual keyboard protocol wants a keymap before any key, so one is compiled as
            // text and passed in a memory file. The file descriptor may be closed straight after
            // the request, since libwayland duplicates it when queuing.
            keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
            xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
            const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
            xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
            char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
            // The terminating zero counts towards the size, both in the file and in the request.
            const std::size_t size = std::strlen(text) + 1;
            const int fd = memfd_create("bench-keymap", MFD_CLOEXEC);
            if (::write(fd, text, size) == ssize_t(size))
                zwp_virtual_keyboard_v1_keymap(keyboard, 1, fd, std::uint32_t(size));
            ::close(fd);
            std::free(text);
            xkb_keymap_unref(keymap);
            xkb_context_unref(context);
            zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
        }
        if (fakeInput)
            org_kde_kwin_fake_input_authenticate(fakeInput, "bench", "bench");
        // Has the compositor take in the keymap or the authentication now, so that this setup does
        // not fall into the first timed shortcut.
        wl_display_roundtrip(display);
    }
    ~DirectClient() {
        if (display)
            wl_display_disconnect(display);
    }

    // The virtual keyboard protocol leaves modifier state to the client, so Control's key is
    // followed by the matching mask: 4 while it is down, 0 once it is up. Fake input has no such
    // request and gets the key alone.
    void key(std::uint32_t code, bool down) {
        const std::uint32_t state = down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED;
        if (keyboard) {
            zwp_virtual_keyboard_v1_key(keyboard, 0, code, state);
            if (code == controlKey)
                zwp_virtual_keyboard_v1_modifiers(keyboard, down ? 4 : 0, 0, 0, 0);
        } else if (fakeInput) {
            org_kde_kwin_fake_input_keyboard_key(fakeInput, code, state);
        }
    }
    // Control goes down first and up last, so S is pressed and released while it is held. The
    // round trips flush the requests and wait for the compositor; without them an iteration would
    // only measure filling the send buffer.
    void shortcut() {
        key(controlKey, true);
        key(sKey, true);
        wl_display_roundtrip(display);
        key(sKey, false);
        key(controlKey, false);
        wl_display_roundtrip(display);
    }
};

std::unique_ptr<SwaySession> sway;
std::unique_ptr<KWinSession> kwin;
std::shared_ptr<SwayWindows> swayWindows;
std::shared_ptr<KWinWindows> kwinWindows;
// Set by prepare() only once the window is shown and focused, so a null probe is what tells a case
// to skip.
std::unique_ptr<Probe> swayProbe, kwinProbe;

// Polls for up to 10 s while keeping Qt's events running. The condition is tested once more after
// the loop, so one that came true during the last pause still counts.
template <class Ready>
bool eventually(Ready ready) {
    QDeadlineTimer deadline(10s);
    while (!ready() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        usleep(10000);
    }
    return ready();
}

// A failed reading of the windows becomes an empty list and thus "not focused", which lets
// eventually() try again instead of giving up.
bool isFocused(WindowTracker& windows, pid_t pid) {
    const auto list = windows.windows().value_or(std::vector<DesktopWindow>{});
    return std::any_of(list.begin(), list.end(), [pid](const DesktopWindow& w) { return w.pid == pid && w.focused; });
}

// As a key cue sends it: the key-down on the cue's own reading of the front, the key-up wherever the focus went.
void quorvelShortcut(benchmark::State& state, GuiKeyboard& keyboard, pid_t pid) {
    for (auto _ : state) {
        const auto down = keyboard.createKeyEvent(keyS, true);
        const auto up = keyboard.createKeyEvent(keyS, false);
        down->setFlags(KeyCodeTable::controlFlag);
        // The key-up carries the key-down's flags, so both halves name the same shortcut.
        up->setFlags(down->flags());
        keyboard.sendToProcessInFront(*down, pid);
        keyboard.sendToProcess(*up, pid);
    }
}

// What the key-down costs when it reads the front itself (sendToProcess), over the cue's reading.
void quorvelCheckedShortcut(benchmark::State& state, GuiKeyboard& keyboard, pid_t pid) {
    for (auto _ : state) {
        const auto down = keyboard.createKeyEvent(keyS, true);
        const auto up = keyboard.createKeyEvent(keyS, false);
        down->setFlags(KeyCodeTable::controlFlag);
        up->setFlags(down->flags());
        keyboard.sendToProcess(*down, pid);
        keyboard.sendToProcess(*up, pid);
    }
}

// Needed at the start of each sway case because prepare() enters KWin's session last. Both
// variables matter: the display name is looked up inside the runtime folder.
void enterSway() {
    qputenv("WAYLAND_DISPLAY", sway->waylandDisplay());
    qputenv("XDG_RUNTIME_DIR", sway->runtimeDir());
}

void BM_SwayDirectClient(benchmark::State& state) {
    if (!swayProbe)
        return state.SkipWithError("no sway");
    enterSway();
    DirectClient client;
    // Null covers a failed connection as well as a missing seat or manager, so shortcut() never
    // runs without a display.
    if (!client.keyboard)
        return state.SkipWithError("no virtual keyboard");
    for (auto _ : state)
        client.shortcut();
}

void BM_SwayQuorvel(benchmark::State& state) {
    if (!swayProbe)
        return state.SkipWithError("no sway");
    enterSway();
    GuiKeyboard keyboard(std::make_unique<WlrootsVirtualKeyboard>(swayWindows));
    if (const auto reason = keyboard.unavailableReason())
        return state.SkipWithError(reason->toUtf8().constData());
    quorvelShortcut(state, keyboard, swayProbe->pid());
}

void BM_SwayQuorvelCheckingTheFront(benchmark::State& state) {
    if (!swayProbe)
        return state.SkipWithError("no sway");
    enterSway();
    GuiKeyboard keyboard(std::make_unique<WlrootsVirtualKeyboard>(swayWindows));
    if (const auto reason = keyboard.unavailableReason())
        return state.SkipWithError(reason->toUtf8().constData());
    quorvelCheckedShortcut(state, keyboard, swayProbe->pid());
}

void BM_KWinDirectClient(benchmark::State& state) {
    if (!kwinProbe)
        return state.SkipWithError("no KWin");
    kwin->enter();
    DirectClient client;
    if (!client.fakeInput)
        return state.SkipWithError("no fake input");
    for (auto _ : state)
        client.shortcut();
}

void BM_KWinQuorvel(benchmark::State& state) {
    if (!kwinProbe)
        return state.SkipWithError("no KWin");
    kwin->enter();
    GuiKeyboard keyboard(std::make_unique<KWinFakeInput>(kwinWindows));
    if (const auto reason = keyboard.unavailableReason())
        return state.SkipWithError(reason->toUtf8().constData());
    quorvelShortcut(state, keyboard, kwinProbe->pid());
}

// Real time, because the cases spend much of theirs waiting for another process, which this
// process's CPU time would leave out.
BENCHMARK(BM_SwayDirectClient)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SwayQuorvel)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SwayQuorvelCheckingTheFront)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KWinDirectClient)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KWinQuorvel)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A compositor that fails to start, or a window that never gains focus within the limit, leaves
// its probe null and is no error here: the result is 0 either way, and the other compositor's
// cases can still run.
int prepare() {
    sway = std::make_unique<SwaySession>();
    if (sway->failure().isEmpty()) {
        swayWindows = std::make_shared<SwayWindows>(sway->ipcSocket());
        auto probe = std::make_unique<Probe>(sway->clientEnvironment(false), Probe::Kind::gtkNative,
                                             QStringLiteral("bench"));
        if (probe->waitFor(QStringLiteral("shown")) && eventually([&] { return isFocused(*swayWindows, probe->pid()); }))
            swayProbe = std::move(probe);
    }
    kwin = std::make_unique<KWinSession>();
    if (kwin->failure().isEmpty()) {
        // Entered before KWinWindows is made, which is given no socket path, unlike SwayWindows
        // above.
        kwin->enter();
        kwinWindows = std::make_shared<KWinWindows>();
        auto probe = std::make_unique<Probe>(kwin->clientEnvironment(false), Probe::Kind::gtkNative,
                                             QStringLiteral("bench"));
        if (probe->waitFor(QStringLiteral("shown")) && eventually([&] { return isFocused(*kwinWindows, probe->pid()); }))
            kwinProbe = std::move(probe);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // KWin runs on a session bus of the run's own, as in the tests; its clients find their X display from Xwayland.
    qunsetenv("DISPLAY");
    // Local to main and declared first, so the bus is destroyed only after the resets below have
    // ended the sessions that use it.
    PrivateBus bus;
    auto& busFailure = SharedSessions::busFailure();
    busFailure = bus.start();
    const int status = runBenchmarks(argc, argv, [&] {
        // Waits only when the start succeeded, so an earlier failure is kept and not overwritten.
        if (!busFailure)
            busFailure = bus.waitUntilReady();
        return prepare();
    });
    // The windows close before their compositors, and everything on the bus goes while it is still
    // there; left to static destruction, these would outlive it.
    swayProbe.reset();
    kwinProbe.reset();
    kwinWindows.reset();
    sway.reset();
    kwin.reset();
    return status;
}
