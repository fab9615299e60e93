/*
 * Runs the engine in a Qt application with a shown window and lets another program drive it by
 * text lines. Commands arrive through a notifier on standard input, and results leave through
 * callbacks from the model and the keyboard, which print as the state changes. A cue command first
 * saves its mapping, then sends the OSC message to the port saved before the model started, so the
 * cue meets the action just mapped. End of input ends the event loop.
 */
#include "gnome/QuorvelHost.hpp"

#include "gnome/ProbeFiles.hpp"

#include "Engine/VarnelModel.hpp"
#include "Platform/Gui/GuiPlatform.hpp"
#include "Platform/Platform.hpp"
#include "Platform/SyntheticKeyboard.hpp"
#include "VarnelCore/VisualAction.hpp"
#include "support/LoopbackSocket.hpp"
#include "support/OSCBytes.hpp"

#include <QApplication>
#include <QFile>
#include <QSet>
#include <QSocketNotifier>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

// Flushes after each line, because standard output into a pipe is block buffered and a reader
// waiting for one line would otherwise not get it.
void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Tests for the two unfinished states, so a status added to the enum later counts as final unless
// it is listed here.
bool isFinal(CueActivity::Status status) {
    using Status = CueActivity::Status;
    return status != Status::received && status != Status::running;
}

// The ID in words[1] is not used here; run() puts it into the action. Titles must hold no space,
// since the line was already split at spaces: "menu app File|Open" gives File and Open.
std::optional<VisualAction::Operation> operationOf(const QStringList& words) {
    if (words.size() == 3 && words[0] == u"key")
        return VisualAction::Keyboard{{quint16(words[2].toUInt()), 0, QStringLiteral("Key")}};
    if (words.size() == 2 && words[0] == u"open")
        return VisualAction::OpenApp{};
    if (words.size() == 3 && words[0] == u"menu")
        return VisualAction::Menu{words[2].split(u'|')};
    return std::nullopt;
}

} // namespace

int QuorvelHost::run(int argc, char** argv) {
    QApplication application(argc, argv);
    installGuiPlatform();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvel"));
    window.resize(480, 320);
    window.show();
    VarnelModel model(platform().keyValueStore());
    VarnelSettings settings = model.settings();
    settings.port = LoopbackSocket::freePort();
    model.save(settings, true);
    model.start();
    const LoopbackSocket sender;

    // The handler walks the whole cue list at each change, so this set keeps a finished cue from
    // being printed again.
    QSet<QUuid> told;
    QObject::connect(&model, &VarnelModel::cuesChanged, [&] {
        for (const CueActivity& cue : model.cues()) {
            if (!isFinal(cue.status) || told.contains(cue.id))
                continue;
            told.insert(cue.id);
            const auto milliseconds =
                std::chrono::duration<double, std::milli>(cue.duration.value_or(std::chrono::nanoseconds(0))).count();
            say(QStringLiteral("cue\t%1\t%2\t%3")
                    .arg(rawValue(cue.status))
                    .arg(milliseconds, 0, 'f', 1)
                    .arg(cue.detail.value_or(QString())));
        }
    });
    auto& keyboard = platform().syntheticKeyboard();
    bool keysTold = false;
    const auto keysChanged = keyboard.accessChanged().subscribe([&] {
        if (!keysTold && !keyboard.unavailableReason()) {
            keysTold = true;
            say(QStringLiteral("keys on"));
        }
    });

    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 1;
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        const QString line = QString::fromUtf8(input.readLine()).trimmed();
        // A blank line also trims to empty, so atEnd() is what tells it from the end of input.
        if (line.isEmpty() && input.atEnd()) {
            QCoreApplication::quit();
            return;
        }
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (words == QStringList{QStringLiteral("keys")}) {
            keyboard.requestAccess();
            return;
        }
        // Mapped to /cue, then sent there as ZEDI sends it.
        if (const auto operation = operationOf(words)) {
            VarnelSettings mapped = model.settings();
            mapped.setVisualActions(
                {VisualAction(QStringLiteral("Cue"), QStringLiteral("/cue"), words[1], *operation)});
            model.save(mapped, true);
            sender.send(OSCBytes::message("/cue"), model.settings().port);
            say(QStringLiteral("sent at %1").arg(ProbeFiles::monotonicMilliseconds(), 0, 'f', 3));
        }
    });
    // Ready once it listens.
    const auto tellReady = [&] {
        if (model.listener() == VarnelModel::Listener::listening)
            say(QStringLiteral("ready"));
    };
    // Connected before the direct call: a listener that is already up is reported by the call, a
    // later one by the signal.
    QObject::connect(&model, &VarnelModel::listenerChanged, tellReady);
    tellReady();
    return QApplication::exec();
}
