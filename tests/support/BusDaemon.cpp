#include "support/BusDaemon.hpp"

#include <QFile>

#include <chrono>
#include <csignal>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

} // namespace

std::optional<BusDaemon> BusDaemon::start(const QString& configPath, const QByteArray& configuration) {
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(configuration) != configuration.size())
        return std::nullopt;
    config.close();
    auto pipe = OutputPipe::open(4096);
    if (!std::holds_alternative<OutputPipe>(pipe))
        return std::nullopt;
    auto& output = std::get<OutputPipe>(pipe);
    ChildProcess::Launch daemon;
    daemon.executable = QStringLiteral("/usr/bin/dbus-daemon");
    daemon.arguments = {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")};
    daemon.outputFd = output.writeEnd();
    daemon.ownProcessGroup = true;
    auto started = ChildProcess::start(daemon);
    output.closeWriteEnd();
    if (!std::holds_alternative<ChildProcess>(started))
        return std::nullopt;
    BusDaemon bus{std::move(std::get<ChildProcess>(started)), {}};
    for (const auto until = Clock::now() + 20s;
         !output.kept().contains('\n') && !output.isFinished() && Clock::now() < until;)
        bus.process.waitForExit(Clock::now() + 20ms, &output);
    bus.address = output.kept().trimmed();
    if (bus.address.isEmpty()) {
        stopProcessGroup(bus.process);
        return std::nullopt;
    }
    return bus;
}

void stopProcessGroup(ChildProcess& child) {
    child.signalGroup(SIGTERM);
    if (!child.waitForExit(Clock::now() + 5s))
        child.signalGroup(SIGKILL);
    child.waitForExit(Clock::now() + 5s);
    child.reap();
}
