#pragma once

#include "Runtime/Notice.hpp"
#include "Runtime/TaskHandle.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>

class ImpressPresenter;

// What the application may do to other applications: Accessibility trust, and whether the applications its built-in
// actions drive can be reached (Automation). Here Automation needs no consent: Spotify is driven over MPRIS on the
// session bus, which any program of the session may use, so its player is allowed while it answers there; Impress is
// driven over its own named pipe, reachable while LibreOffice runs and accepts this program ("Turn On" makes every
// start of LibreOffice accept). Main thread only; the blocking probes run on utility queues and report back here.
class ProductPermissions final : public QObject {
    Q_OBJECT

public:
    enum class Target { spotify, keynote };
    static constexpr std::array<Target, 2> allTargets{Target::spotify, Target::keynote};
    // The targets this platform drives, which refresh() checks and the pages show.
    static constexpr std::array<Target, 2> checkedTargets{Target::spotify, Target::keynote};
    // "Spotify" or "Impress": the target's short name, in object names and lines that name it.
    static QString rawValue(Target target);
    // "Spotify" or "LibreOffice Impress".
    static QString displayName(Target target);

    // The Automation state of one target. Equal when the kinds are equal and, for `unavailable`, the codes.
    class Status {
    public:
        // notAccepting: running without accepting this program yet (Impress without its acceptor); cues still run.
        // acceptsAtStart: not running, and its next start accepts this program (Impress control turned on).
        // appNotInstalled: not running, and no desktop entry of it is installed.
        // settingsRefused: not running, with settings Turn On refuses to edit; failure() says why.
        enum class Kind {
            unavailable,
            checking,
            allowed,
            denied,
            needsApproval,
            appNotRunning,
            timedOut,
            notAccepting,
            acceptsAtStart,
            appNotInstalled,
            settingsRefused
        };

        static Status unavailable(qint32 code) { return Status(Kind::unavailable, code); }
        static Status checking() { return Status(Kind::checking); }
        static Status allowed() { return Status(Kind::allowed); }
        static Status denied() { return Status(Kind::denied); }
        static Status needsApproval() { return Status(Kind::needsApproval); }
        static Status appNotRunning() { return Status(Kind::appNotRunning); }
        static Status timedOut() { return Status(Kind::timedOut); }
        static Status notAccepting() { return Status(Kind::notAccepting); }
        static Status acceptsAtStart() { return Status(Kind::acceptsAtStart); }
        static Status appNotInstalled() { return Status(Kind::appNotInstalled); }
        static Status settingsRefused(QString why) { return Status(Kind::settingsRefused).withFailure(std::move(why)); }

        // The same status, with the sentence of what a Turn On that did not happen ran into, and the acceptor the
        // user set where that was it.
        Status withFailure(QString sentence, std::optional<QString> ownAcceptor = std::nullopt) const {
            Status status = *this;
            status.m_failure = std::move(sentence);
            status.m_ownAcceptor = std::move(ownAcceptor);
            return status;
        }

        Kind kind() const { return m_kind; }
        // Why the last Turn On did not happen; empty otherwise.
        const QString& failure() const { return m_failure; }
        // The connection setting the user made in LibreOffice, which the last Turn On left alone; replaced only by a
        // check with ProbeKind::replacingOwnAcceptor.
        const std::optional<QString>& ownAcceptor() const { return m_ownAcceptor; }
        // The unexpected OS status of `unavailable`; 0 for every other kind.
        qint32 code() const { return m_code; }
        // Only these keep the cue engine from running a step against the target.
        bool isProblem() const { return m_kind == Kind::denied || m_kind == Kind::needsApproval; }
        QString label() const;
        // The label as the target's row says it: Impress's pipe is "Connected" where Spotify's player is reachable,
        // followed by a failed Turn On's sentence.
        QString label(Target target) const;

        bool operator==(const Status&) const = default;

    private:
        explicit Status(Kind kind, qint32 code = 0) : m_kind(kind), m_code(code) {}
        Kind m_kind;
        qint32 m_code;
        QString m_failure;
        std::optional<QString> m_ownAcceptor;
    };

    using Statuses = std::map<Target, Status>;
    // Whether the target has a running instance, so that its probe has something to ask; Impress is probed either
    // way (its profile answers for a closed LibreOffice). Main thread.
    using IsRunning = std::function<bool(Target)>;
    // Whether a target that is not running is installed at all. Main thread.
    using IsInstalled = std::function<bool(Target)>;
    // What a probe may do besides reading the state: ask the user (for Impress: turn its control on, leaving an
    // acceptor the user set alone), or turn Impress control on in place of that acceptor.
    enum class ProbeKind { silent, prompt, replacingOwnAcceptor };
    // The blocking consent probe. Any thread but the main one.
    using Probe = std::function<Status(Target, ProbeKind)>;

    static constexpr std::chrono::seconds defaultRefreshTimeout{3};
    static constexpr std::chrono::seconds promptTimeout{30};

    // The process-wide checker, created on first use (on the main thread) and kept for the whole process; while a
    // ScopedProductPermissions lives, the one it installed.
    static ProductPermissions& shared();

    // A checker over the players of the session bus.
    explicit ProductPermissions(QObject* parent = nullptr);
    // A checker over the players of `bus`; none: there is no bus, and nothing runs.
    explicit ProductPermissions(std::optional<QDBusConnection> bus, QObject* parent = nullptr);
    // The same, with `impress` as the presenter whose LibreOffice it checks; it must outlive the checker.
    ProductPermissions(std::optional<QDBusConnection> bus, ImpressPresenter& impress, QObject* parent = nullptr);
    // A checker over these collaborators; `refreshTimeout` bounds a probe that may not prompt. Without
    // `isInstalled`, every target counts as installed.
    ProductPermissions(IsRunning isRunning, Probe probe,
                       std::chrono::nanoseconds refreshTimeout = defaultRefreshTimeout, QObject* parent = nullptr,
                       IsInstalled isInstalled = {});
    ~ProductPermissions() override;

    // Accessibility trust at the last refresh(); false before the first.
    bool accessibility() const { return m_accessibility; }
    // True once refresh() has run, so that accessibility() is an answer rather than the initial value.
    bool isAccessibilityChecked() const { return m_accessibilityChecked; }
    // Whether trust can be had here at all (on Linux: the accessibility bus runs), at the last refresh().
    bool isAccessibilityAvailable() const { return m_accessibilityAvailable; }
    // The three answers above as the pages name them.
    enum class AccessibilityState { notChecked, notRunning, off, on };
    static AccessibilityState accessibilityState(bool trusted, bool checked, bool available);
    AccessibilityState accessibilityState() const {
        return accessibilityState(m_accessibility, m_accessibilityChecked, m_accessibilityAvailable);
    }
    // "Not checked", "Not running", "Off" or "On".
    static QString accessibilityLabel(AccessibilityState state);
    // The last known state of each target; a target that was never checked has no entry.
    const Statuses& statuses() const { return m_statuses; }
    // One line for the Overview page: each checked target's state ("Spotify · …" and "Impress · …").
    QString summary() const;

    // Whether a prompting check() of the target can change something: Impress control can be turned on while it
    // is not running or not accepting.
    static bool canTurnOn(Target target, const Status& status);

    // Re-reads Accessibility trust and starts a silent probe of the checked targets. Returns at once. Once checked,
    // trust is also re-read whenever the platform reports a new answer.
    void refresh();
    // Starts one probe of `target` unless one is running already; with `prompt` the platform may ask the user (for
    // Impress: turns its control on first).
    void check(Target target, bool prompt) { check(target, prompt ? ProbeKind::prompt : ProbeKind::silent); }
    void check(Target target, ProbeKind kind);
    // Whether a probe of `target` runs, so that a check of it now would be dropped.
    bool isChecking(Target target) const { return m_inFlight.contains(target); }

signals:
    void accessibilityChanged(bool accessibility);
    void accessibilityCheckedChanged(bool checked);
    void accessibilityAvailableChanged(bool available);
    void statusesChanged();

private:
    void readAccessibility();
    void setStatus(Target target, Status status);

    const IsRunning m_isRunning;
    const IsInstalled m_isInstalled;
    const Probe m_probe;
    const std::chrono::nanoseconds m_refreshTimeout;
    bool m_accessibility = false;
    bool m_accessibilityChecked = false;
    bool m_accessibilityAvailable = true;
    Notice::Subscription m_trustChanges;
    Statuses m_statuses;
    std::set<Target> m_inFlight;
    std::map<Target, TaskHandle> m_watchdogs;
};

// Makes ProductPermissions::shared() answer `checker` for its lifetime and the previous one afterwards, so that what
// the application opens reads a test's own checker instead of the machine's. Scopes nest; main thread only.
class ScopedProductPermissions {
public:
    explicit ScopedProductPermissions(ProductPermissions& checker);
    ~ScopedProductPermissions();
    ScopedProductPermissions(const ScopedProductPermissions&) = delete;
    ScopedProductPermissions& operator=(const ScopedProductPermissions&) = delete;

private:
    ProductPermissions* m_previous;
};
