#include "support/FreeDisplay.hpp"

#include <QFileInfo>

#include <unistd.h>

namespace {

constexpr int firstNumber = 400;
constexpr int lastNumber = 999;

bool looksTaken(int number) {
    return QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
           QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number));
}

} // namespace

std::optional<QByteArray> startOnFreeDisplay(QProcess& server, const QStringList& arguments, QString& error) {
    // Programs started at once begin at different numbers, so that they seldom race for one.
    const int span = lastNumber - firstNumber + 1;
    const int offset = int(::getpid() % span);
    QString refusal;
    for (int step = 0; step < span; ++step) {
        const int number = firstNumber + (offset + step) % span;
        if (looksTaken(number))
            continue;
        // The server names its display on descriptor 1 once it accepts connections; one that exits first lost the
        // number to another.
        server.start(QStringLiteral("Xvfb"),
                     QStringList{QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"), QStringLiteral("1")} +
                         arguments);
        if (!server.waitForStarted(5000)) {
            error = QStringLiteral("Xvfb did not start: %1").arg(server.errorString());
            return std::nullopt;
        }
        while (!server.canReadLine() && server.state() == QProcess::Running && server.waitForReadyRead(30'000)) {
        }
        const QByteArray named = server.readLine().trimmed();
        if (named == QByteArray::number(number))
            return ':' + named;
        if (server.state() == QProcess::Running) {
            error = QStringLiteral("Xvfb did not name its display :%1 within 30 seconds").arg(number);
            server.kill();
            server.waitForFinished(3000);
            return std::nullopt;
        }
        server.waitForFinished(3000);
        refusal = QString::fromLocal8Bit(server.readAllStandardError()).trimmed();
    }
    error = QStringLiteral("no free X display between :%1 and :%2 (%3)").arg(firstNumber).arg(lastNumber).arg(refusal);
    return std::nullopt;
}
