#pragma once

#include "Platform/Linux/ChildProcess.hpp"

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// Orca, the desktop's screen reader, run as a user runs it, on the suite's private buses and X server, with a HOME of
// its own and speech-dispatcher's dummy output (a speech-dispatcher of its own, on a socket in its folder). Its debug
// log carries every utterance ("SPEECH OUTPUT: '…'"), which is what the tests read. The log is written to a
// terminal of ours, as Orca flushes its log only line by line to a terminal (to a file, only when its buffer fills).
class OrcaReader {
public:
    OrcaReader() = default;
    OrcaReader(const OrcaReader&) = delete;
    OrcaReader& operator=(const OrcaReader&) = delete;
    ~OrcaReader();

    static constexpr const char* orcaPath = "/usr/bin/orca";
    static constexpr const char* speechPath = "/usr/bin/speech-dispatcher";

    // Starts speech-dispatcher and Orca, and waits until Orca says it is on; the reason when it could not.
    std::optional<QString> start();
    bool isRunning() const { return m_orca.has_value(); }

    // What Orca has said since it started, one utterance a line.
    QStringList utterances() const;
    // Marks where the next action's utterances begin.
    void mark() { m_mark = utterances().size(); }
    // What was said since the mark.
    QStringList sinceMark() const { return utterances().mid(m_mark); }
    // Waits until an utterance since the mark holds `text`.
    // Orca reads a new window's every object, which takes it a while on a loaded machine: the wait is generous.
    bool waitToSay(const QString& text, int timeoutMs = 180000) const;

private:
    void stop();
    void readLog();

    QTemporaryDir m_root;
    std::optional<ChildProcess> m_speech;
    std::optional<ChildProcess> m_orca;
    qsizetype m_mark = 0;
    int m_terminal = -1;
    std::unique_ptr<QSocketNotifier> m_logReady;
    QByteArray m_log;
};
