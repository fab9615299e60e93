// Keys through the desktop portal's keyboard on a headless GNOME Shell of the benchmark's own, beside the direct
// client: the same NotifyKeyboardKeycode calls made by hand on the same session. The goal is at most 2× the direct
// client. The consent dialog is answered over the accessibility bus as a user would.
#include "BenchSupport.hpp"

#include "Platform/Linux/ChildProcess.hpp"
#include "Platform/Portal/PortalRemoteDesktop.hpp"
#include "gnome/GnomeSession.hpp"
#include "support/FakeKeyValueStore.hpp"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

PortalRemoteDesktop* portal = nullptr;

// A key no application binds: released at once, so nothing stays pressed.
constexpr quint32 keyF20 = 190;

void BM_PortalKeyboard(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(portal->sendKey(keyF20, true));
        benchmark::DoNotOptimize(portal->sendKey(keyF20, false));
    }
}
BENCHMARK(BM_PortalKeyboard)->Unit(benchmark::kMillisecond)->Iterations(200);

// The direct client: the calls themselves, on the session the portal keyboard opened.
void BM_DirectPortalClient(benchmark::State& state) {
    auto bus = QDBusConnection::sessionBus();
    const QString session = portal->sessionHandle();
    for (auto _ : state) {
        for (const uint pressed : {1u, 0u}) {
            auto call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.RemoteDesktop"), QStringLiteral("NotifyKeyboardKeycode"));
            call.setArguments({QDBusObjectPath(session), QVariantMap(), int(keyF20), pressed});
            benchmark::DoNotOptimize(bus.call(call));
        }
    }
}
BENCHMARK(BM_DirectPortalClient)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    GnomeSession session;
    const auto started = session.start();
    FakeKeyValueStore defaults;
    std::unique_ptr<PortalRemoteDesktop> keyboard;
    std::optional<ChildProcess> answerer;
    return runBenchmarks(argc, argv, [&] {
        auto failure = started ? started : session.waitUntilReady();
        if (failure) {
            std::fprintf(stderr, "bench_PortalKeys: %s\n", qPrintable(*failure));
            return 1;
        }
        keyboard = std::make_unique<PortalRemoteDesktop>(QDBusConnection::sessionBus(), &defaults);
        portal = keyboard.get();
        ChildProcess::Launch answer;
        answer.executable = QString::fromLatin1(GnomeSession::python);
        answer.arguments = {QStringLiteral(QUORVEL_SOURCE_DIR "/tests/gnome/answer_consent.py"), QStringLiteral("allow")};
        QElapsedTimer waited;
        waited.start();
        bool asked = false;
        while (keyboard->state() != PortalRemoteDesktop::State::on && waited.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (!asked && keyboard->state() == PortalRemoteDesktop::State::off) {
                keyboard->requestKeyboard();
                if (auto child = ChildProcess::start(answer); std::holds_alternative<ChildProcess>(child))
                    answerer.emplace(std::move(std::get<ChildProcess>(child)));
                asked = true;
            }
        }
        if (keyboard->state() != PortalRemoteDesktop::State::on) {
            std::fprintf(stderr, "bench_PortalKeys: the desktop gave no keyboard\n");
            return 1;
        }
        // The session's first key opens its keyboard; measured from the second on.
        keyboard->sendKey(keyF20, false);
        return 0;
    });
}
