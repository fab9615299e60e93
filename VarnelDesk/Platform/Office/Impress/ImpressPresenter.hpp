#pragma once

#include "Platform/Presenter.hpp"

#include <QStringList>

#include <chrono>
#include <memory>

// LibreOffice Impress over UNO, through one long-lived helper of ours (python3 with python3-uno) that keeps its
// connection on the user's named pipe: never a TCP port, and a pipe socket that is not the user's own is refused
// unopened. The helper is started on first use and again after it died; a request it does not answer within the
// time limit ends it. A presentation Start may start LibreOffice (under umask 077); nothing else does, and a running
// LibreOffice that does not accept yet is asked once to add the acceptor. Blocking members may run on any thread
// but the main one; requests are taken one at a time.
class ImpressPresenter final : public Presenter {
public:
    struct Options {
        QString pipeName = QStringLiteral("quorvel");
        QString python = QStringLiteral("/usr/bin/python3");
        QString soffice = QStringLiteral("/usr/bin/soffice");
        // Given to a LibreOffice this program starts, before its own (a test's profile, for one).
        QStringList sofficeArguments;
        std::chrono::milliseconds timeout{30'000};

        // The LibreOffice profile folder these arguments make soffice use: the -env:UserInstallation among them,
        // else the user's own (libreoffice/4 in the XDG configuration folder).
        QString profileFolder() const;
    };

    // What a request the helper did not answer within `timeout` says.
    static QString timedOutText(std::chrono::milliseconds timeout);
    static inline const QString helperStoppedText =
        QStringLiteral("Quorvel's Impress helper stopped during the cue, so its effect is unknown.");
    static inline const QString helperFailedText =
        QStringLiteral("Quorvel's Impress helper gave an answer it could not read, so the cue's effect is unknown.");

    // The process-wide presenter with the default options, created on first use and kept for the whole process.
    static ImpressPresenter& shared();

    ImpressPresenter();
    explicit ImpressPresenter(Options options);
    ~ImpressPresenter() override;
    ImpressPresenter(const ImpressPresenter&) = delete;
    ImpressPresenter& operator=(const ImpressPresenter&) = delete;

    // On "varnel.desk.impress"; the main thread only waits.
    QCoro::Task<std::optional<QString>> perform(PresenterRequest request) override;
    QCoro::Task<ControlState> controlState();
    // Why a Turn On changed nothing.
    struct TurnOnRefusal {
        QString sentence;
        // The acceptor the user set, when that is why: replaced only when they agree.
        std::optional<QString> ownAcceptor;
        bool operator==(const TurnOnRefusal&) const = default;
    };
    // Makes LibreOffice accept this program at every start: in its running configuration when it runs (adding an
    // acceptor now), else in its profile while it is closed, changing nothing else there. An acceptor the user set
    // is replaced only with `replaceOwnAcceptor` (else ownAcceptorText()). None on success.
    QCoro::Task<std::optional<TurnOnRefusal>> turnOnControl(bool replaceOwnAcceptor = false);

    // Blocking forms of the above.
    std::optional<QString> performNow(const PresenterRequest& request);
    ControlState controlStateNow();
    std::optional<TurnOnRefusal> turnOnControlNow(bool replaceOwnAcceptor = false);
    // What Turn On says when LibreOffice already accepts connections as `acceptor`, set by someone else.
    static QString ownAcceptorText(const QString& acceptor);

    // Whether this user's LibreOffice of the profile these options use runs (the one the helper drives): a quick look
    // at the process table, for any thread.
    bool isRunning() const override;
    // What the profile's settings file makes of LibreOffice's next start, judged by the rules the helper's Turn On
    // follows before it writes there: the start accepts this program's pipe, Turn On may write the setting, or Turn
    // On would refuse the file (a link is judged by its target). Reads a file: not on the main thread.
    struct StartSettings {
        enum class Verdict { accepts, turnOnWrites, refused };
        Verdict verdict = Verdict::turnOnWrites;
        // Why Turn On refuses the file, as the helper says it; empty otherwise.
        QString refusal;
        bool operator==(const StartSettings&) const = default;
    };
    StartSettings startSettings() const;
    // Whether the profile's settings make LibreOffice accept this program's pipe when it starts.
    bool acceptsAtStart() const { return startSettings().verdict == StartSettings::Verdict::accepts; }
    // The largest settings file read, in bytes: LibreOffice's own stay far below it.
    static constexpr qint64 settingsLimit = 64 * 1024 * 1024;

    // The helper's process id while it runs, for tests; 0 otherwise.
    qint64 helperProcessId() const;

private:
    struct Helper;
    const Options& options() const;
    std::shared_ptr<Helper> m_helper;
};
