/*
 * Holds what the Settings page shows and turns its input into saves, probes and autostart changes.
 * Option and port values are read from the model, and edits go back as a full copy of the settings
 * through one save path. Login status, port text and keyboard standing are cached here and reread
 * on signals, on a finished login change, or when the page or application comes forward. Changes
 * reach the page through the changed and keyboardChanged signals, and spoken results through
 * announcement. Turning on Impress control is a short state machine that advances as permission
 * statuses arrive.
 */
#include "Pages/Settings/State/SettingsPageState.hpp"

#include "Platform/Platform.hpp"
#include "Platform/SyntheticKeyboard.hpp"

#include "Platform/ApplicationIdentity.hpp"

#include "Platform/Accessibility.hpp"
#include "Platform/Platform.hpp"
#include "VarnelCore/Validation.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <utility>

namespace {

// A path in the user's home folder as "~/…".
QString homeShortened(const QString& path) {
    // The trailing slash keeps a sibling folder from matching: with home /home/u, /home/u/app
    // becomes ~/app while /home/u2/app stays whole.
    const QString home = QDir::homePath() + u'/';
    return path.startsWith(home) ? QStringLiteral("~/") + path.mid(home.size()) : path;
}

// The program this copy's autostart entry starts, as the caption names it: the installed one goes by its name.
QString loginProgramName(const QString& program) {
    // A bare executable name stands for the installed program; anything else is treated as a path
    // and shown shortened.
    if (program == ApplicationIdentity::executableName)
        return QStringLiteral("the installed quorvel");
    return QStringLiteral("this build, %1").arg(homeShortened(program));
}

} // namespace

// The port text, keyboard standing and login status are sampled once here so the getters have
// values before the first signal. Later updates come from the connections below and from appeared
// and applicationBecameActive.
SettingsPageState::SettingsPageState(VarnelModel& model, ProductPermissions& permissions, Autostart& autostart,
                                     QObject* parent)
    : QObject(parent), m_model(model), m_permissions(permissions), m_autostart(autostart),
      m_portText(QString::number(model.settings().port)),
      m_keyboard(KeyboardControl::of(platform().syntheticKeyboard())), m_login(autostart.status()) {
    // A port saved from anywhere shows in the field.
    connect(&model, &VarnelModel::portChanged, this, [this](quint16 port) { showPortText(QString::number(port)); });
    connect(&model, &VarnelModel::settingsChanged, this, &SettingsPageState::changed);
    connect(&model, &VarnelModel::listenerChanged, this, &SettingsPageState::changed);
    connect(&permissions, &ProductPermissions::accessibilityChanged, this, &SettingsPageState::changed);
    connect(&permissions, &ProductPermissions::accessibilityCheckedChanged, this, &SettingsPageState::changed);
    connect(&permissions, &ProductPermissions::accessibilityAvailableChanged, this, &SettingsPageState::changed);
    // The order of these three connections matters, because Qt calls directly connected slots in
    // the order they were connected. The turn-on step runs first, so an acceptor question it
    // raises is already set when changed tells the page to redraw.
    connect(&permissions, &ProductPermissions::statusesChanged, this, &SettingsPageState::followImpressTurnOn);
    connect(&permissions, &ProductPermissions::statusesChanged, this, &SettingsPageState::logImpressFailure);
    connect(&permissions, &ProductPermissions::statusesChanged, this, &SettingsPageState::changed);
    m_keyboardChanges = platform().syntheticKeyboard().accessChanged().subscribe([this] { followKeyboard(); });
}

// The same text labels the switch and is quoted by unavailableReason, so the two cannot drift
// apart. A new option needs a case here and in isOn, isUnavailable and setOption; in the first
// three a missing case reaches Q_UNREACHABLE, which is undefined behaviour in release builds.
QString SettingsPageState::title(Option option) {
    switch (option) {
    case Option::startReceiverOnLaunch:
        return QStringLiteral("Start receiver when Quorvel opens");
    case Option::returnToZEDI:
        return QStringLiteral("Return to ZEDI after presentation");
    case Option::restoreExternalOutput:
        return QStringLiteral("Restore ZEDI external output");
    case Option::maskTransition:
        return QStringLiteral("Mask the audience display during return");
    }
    Q_UNREACHABLE();
}

bool SettingsPageState::isOn(Option option) const {
    const VarnelSettings& settings = m_model.settings();
    switch (option) {
    case Option::startReceiverOnLaunch:
        return settings.startReceiverOnLaunch();
    case Option::returnToZEDI:
        return settings.returnToZEDIAfterPresentation();
    case Option::restoreExternalOutput:
        return settings.restoreZEDIExternalOutput();
    case Option::maskTransition:
        return settings.maskZEDIDisplayTransition();
    }
    Q_UNREACHABLE();
}

// The options form a chain: restoring the external output needs the return to ZEDI, and masking
// needs both. With the return off, both dependent options are unavailable even if their own stored
// values are on.
bool SettingsPageState::isUnavailable(Option option) const {
    const VarnelSettings& settings = m_model.settings();
    switch (option) {
    case Option::startReceiverOnLaunch:
    case Option::returnToZEDI:
        return false;
    case Option::restoreExternalOutput:
        return !settings.returnToZEDIAfterPresentation();
    case Option::maskTransition:
        return !(settings.returnToZEDIAfterPresentation() && settings.restoreZEDIExternalOutput());
    }
    Q_UNREACHABLE();
}

std::optional<QString> SettingsPageState::unavailableReason(Option option) const {
    if (!isUnavailable(option))
        return std::nullopt;
    // Names the first unmet link of the chain. With the return off, masking asks for the return
    // option; once that is on, masking can only be lacking the external output, so that title is
    // given instead.
    const bool returns = m_model.settings().returnToZEDIAfterPresentation();
    const Option needed = returns ? Option::restoreExternalOutput : Option::returnToZEDI;
    return QStringLiteral("Turn on \u201C%1\u201D to change this.").arg(title(needed));
}

// Edits a copy, so a refused save leaves the model's settings as they were. Turning off an option
// does not clear the ones that depend on it; they keep their stored values and come back with it.
void SettingsPageState::setOption(Option option, bool on) {
    VarnelSettings copy = m_model.settings();
    switch (option) {
    case Option::startReceiverOnLaunch:
        copy.setStartReceiverOnLaunch(on);
        break;
    case Option::returnToZEDI:
        copy.setReturnToZEDIAfterPresentation(on);
        break;
    case Option::restoreExternalOutput:
        copy.setRestoreZEDIExternalOutput(on);
        break;
    case Option::maskTransition:
        copy.setMaskZEDIDisplayTransition(on);
        break;
    }
    save(copy);
}

// Shared by the switches and the port. Only InvalidSettings is turned into the error text; any
// other exception passes to the caller. The changed signal goes out after a refusal too, so a
// switch the user moved can be set back to the value isOn still reads from the model.
void SettingsPageState::save(const VarnelSettings& settings) {
    try {
        m_model.save(settings, false);
        m_error.clear();
    } catch (const InvalidSettings& error) {
        m_error = error.message();
    }
    emit changed();
}

void SettingsPageState::setPortText(const QString& text) {
    if (text == m_portText)
        return;
    // Must come before the range check: it clears the error of the previous text and would wipe a
    // new one. Empty text gets no error, though canApplyPort still refuses it.
    showPortText(text);
    // A number no port can have is refused as it is typed, so Apply Port is never offered for it.
    if (!text.isEmpty() && !parsePort(text))
        m_portError = portRangeError;
    emit changed();
}

// An error belongs to the text it was raised for, so it goes only when the text differs. This does
// not emit changed; setPortText and appeared do that after calling it.
void SettingsPageState::showPortText(const QString& text) {
    if (text != m_portText)
        m_portError.clear();
    m_portText = text;
}

bool SettingsPageState::isPortEditable() const {
    return m_model.listener() == VarnelModel::Listener::stopped;
}

// With 8080 saved and the listener stopped, "9000" can be applied, "8080" cannot because nothing
// would change, and "70000" cannot because parsePort returns nothing.
bool SettingsPageState::canApplyPort() const {
    return isPortEditable() && m_portText != QString::number(m_model.settings().port) && parsePort(m_portText);
}

// Accepts an optional sign followed by ASCII digits, with a result from 1 to 65535. "+80" and
// "0080" both give 80; spaces, letters and digits of other scripts give nothing.
std::optional<quint16> SettingsPageState::parsePort(const QString& text) {
    qsizetype index = 0;
    bool negative = false;
    if (index < text.size() && (text[index] == u'+' || text[index] == u'-')) {
        negative = text[index] == u'-';
        ++index;
    }
    // Catches both empty text and a lone sign, which would otherwise leave the loop with a value
    // of 0.
    if (index == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const char16_t c = text[index].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // For "65536" the value grows 6, 65, 655, 6553, 65536 and is refused at the last digit.
        // The largest value that can be carried into another round is 65535, far below the limit
        // of qint64.
        value = value * 10 + (c - u'0');
        // Anything this long is out of range already; stopping here also keeps the sum from overflowing.
        if (value > 65535)
            return std::nullopt;
    }
    // The sign is applied only here, as a refusal: "-80" is read as 80 and then rejected. "0"
    // fails the lower bound. What remains fits quint16 without loss.
    if (negative || value < 1)
        return std::nullopt;
    return static_cast<quint16>(value);
}

// Parses again instead of relying on canApplyPort, so a direct call with bad text ends in the
// range error and nothing is saved. A number the model itself refuses is reported through save's
// error, not the port's.
void SettingsPageState::applyPort() {
    const auto port = parsePort(m_portText);
    if (!port) {
        m_portError = portRangeError;
        emit changed();
        return;
    }
    // Cleared before save, because save emits changed and listeners would otherwise still read the
    // old port error.
    m_portError.clear();
    VarnelSettings copy = m_model.settings();
    copy.port = *port;
    save(copy);
}

// Reads the cached status, not the autostart entry, so a change made outside shows only after
// m_login is read again.
bool SettingsPageState::isLoginOn() const {
    return m_login == Autostart::Status::enabled;
}

bool SettingsPageState::isLoginUnavailable() const {
    return m_loginBusy || loginLocationIssue().has_value();
}

// The first matching case wins: a location problem, then login off, then an entry whose program
// cannot be told, then one that starts another program, then the ordinary one. Without an entry
// location there is no caption.
std::optional<QString> SettingsPageState::loginCaption() const {
    if (auto issue = loginLocationIssue())
        return issue;
    // Where the desktop finds it, in place of a system pane to open.
    if (const auto entry = m_autostart.entryLocation()) {
        const QString shown = homeShortened(*entry);
        const bool installed = m_autostart.startsInstalledProgram();
        // Brought to the same form registeredProgram is compared with below: the bare name for an
        // installed copy, the program's own value otherwise. Comparing a path with the bare name
        // would report a different copy.
        const QString program = installed ? ApplicationIdentity::executableName : m_autostart.program();
        const QString ours = loginProgramName(program);
        if (!isLoginOn())
            return QStringLiteral("Turning this on adds the autostart entry %1, which starts %2.").arg(shown, ours);
        const auto registered = m_autostart.registeredProgram();
        if (!registered)
            return QStringLiteral("Quorvel opens at login through its autostart entry, %1.").arg(shown);
        // An entry of another copy (an earlier build's) starts that copy until it is written again.
        if (*registered != program) {
            const QString theirs = *registered == ApplicationIdentity::executableName
                                       ? QStringLiteral("the installed quorvel")
                                       : homeShortened(*registered);
            return QStringLiteral("Quorvel opens at login through its autostart entry, %1, which starts %2. Turn this "
                                  "off and on again to start %3 instead.")
                .arg(shown, theirs, ours);
        }
        return QStringLiteral("Quorvel opens at login through its autostart entry, %1, which starts %2.")
            .arg(shown, ours);
    }
    return std::nullopt;
}

std::optional<QString> SettingsPageState::locationIssue(const QString& executablePath) {
    // Made absolute and cleaned so that the prefix test sees the real folder: /tmp/../opt/app
    // becomes /opt/app and passes. Symbolic links are not followed.
    const QString path = QDir::cleanPath(QFileInfo(executablePath).absoluteFilePath());
    QStringList temporaryFolders{QDir::cleanPath(QDir::tempPath()), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")};
    for (const QString& folder : temporaryFolders) {
        // The added slash limits the match to whole folder names, so /tmpdata/app is not taken for
        // something under /tmp. The message names the program's own folder, such as /tmp/build for
        // /tmp/build/app.
        if (path.startsWith(folder + u'/'))
            return QStringLiteral("This Quorvel runs from %1, a temporary folder that is emptied when the computer "
                                  "restarts, so it cannot open at login. Install Quorvel, or start a copy kept "
                                  "elsewhere, to turn this on.")
                .arg(QFileInfo(path).absolutePath());
    }
    return std::nullopt;
}

// Runs in two steps. The busy state is published first, and the zero timer puts the autostart work
// off until control returns to the event loop. Meanwhile isLoginUnavailable is true and further
// calls are ignored. With this as the timer's context, the work is dropped if the object is
// destroyed first.
void SettingsPageState::changeLogin(bool enabled) {
    if (m_loginBusy)
        return;
    m_loginBusy = true;
    m_loginError.clear();
    emit changed();
    QTimer::singleShot(0, this, [this, enabled] { finishLoginChange(enabled); });
}

void SettingsPageState::finishLoginChange(bool enabled) {
    const std::optional<QString> failure = enabled ? m_autostart.enable() : m_autostart.disable();
    if (failure) {
        m_loginError = *failure;
    } else if (enabled) {
        // A write that reports no failure is still checked by reading the status back, so an entry
        // that does not count as enabled gives an error instead of a switch that silently stays
        // off.
        if (m_autostart.status() != Autostart::Status::enabled) {
            const auto entry = m_autostart.entryLocation();
            m_loginError = QStringLiteral("The autostart entry %1 was written but does not read as turned on. Check "
                                          "it, then try again.")
                               .arg(entry ? homeShortened(*entry) : QStringLiteral("of Quorvel"));
        }
    }
    // Both fields are settled before changed is emitted, so the page sees the switch free again
    // and at its actual position. After a failed change that is the status read back, not the one
    // asked for.
    m_loginBusy = false;
    m_login = m_autostart.status();
    m_permissions.refresh();
    emit changed();
}

// Other applications' menus are read over the accessibility bus: it is on, off (and can be turned on), or not
// running in this session at all.
SettingsPageState::PermissionRow SettingsPageState::accessibilityRow() const {
    using State = ProductPermissions::AccessibilityState;
    const State state = m_permissions.accessibilityState();
    PermissionRow row;
    row.title = QStringLiteral("Accessibility");
    row.status = ProductPermissions::accessibilityLabel(state);
    // Not running is worse than off: it cannot be turned on from here.
    row.tone = state == State::on           ? Tone::success
               : state == State::notChecked ? Tone::secondary
               : state == State::off        ? Tone::warning
                                            : Tone::error;
    // An unchecked state may be requested as well, so the user need not wait for a first check.
    row.canRequest = state == State::notChecked || state == State::off;
    return row;
}

// With the support already on, the button stays visible but canRequest is false; only the state
// that cannot be changed from here hides it.
bool SettingsPageState::showsAccessibilityRequest() const {
    return m_permissions.accessibilityState() != ProductPermissions::AccessibilityState::notRunning;
}

std::optional<QString> SettingsPageState::accessibilityCaption() const {
    if (!m_permissions.isAccessibilityChecked())
        return std::nullopt;
    if (!m_permissions.isAccessibilityAvailable())
        return QStringLiteral("Menus of other apps are read through the desktop\u2019s accessibility support "
                              "(at-spi2-core), which is not running in this session.");
    // Needs both a request made from this page that was accepted and support that is now on.
    // Support that was on from the start gets one of the general captions below.
    if (m_accessibilityRequested && m_permissions.accessibility())
        return QStringLiteral("Apps that were already open must be restarted before Quorvel can read their menus.");
    if (m_keyboard && m_keyboard->asksFirst)
        return QStringLiteral("Quorvel reads the menus of other apps, and which app is in front, through the "
                              "desktop\u2019s accessibility support. Keys need it on this desktop.");
    return QStringLiteral("Quorvel reads the menus of other apps through the desktop\u2019s accessibility support.");
}

// No value means the page has no keyboard row at all. A standing other than the three named gets
// the neutral secondary tone.
std::optional<SettingsPageState::PermissionRow> SettingsPageState::keyboardRow() const {
    if (!m_keyboard)
        return std::nullopt;
    using Standing = KeyboardControl::Standing;
    const Standing standing = m_keyboard->standing;
    const Tone tone = standing == Standing::good        ? Tone::success
                      : standing == Standing::attention ? Tone::warning
                      : standing == Standing::problem   ? Tone::error
                                                        : Tone::secondary;
    return PermissionRow{QStringLiteral("Keyboard control"), m_keyboard->status, tone, m_keyboard->canTurnOn};
}

std::optional<QString> SettingsPageState::keyboardCaption() const {
    if (!m_keyboard || m_keyboard->caption.isEmpty())
        return std::nullopt;
    return m_keyboard->caption;
}

void SettingsPageState::followKeyboard() {
    auto now = KeyboardControl::of(platform().syntheticKeyboard());
    // Compares the whole description, so a notification that alters nothing visible neither
    // redraws the row nor repeats its announcement.
    if (now == m_keyboard)
        return;
    // The accessibility caption says whether keys need the bus here.
    const bool captionChanged = (now && now->asksFirst) != (m_keyboard && m_keyboard->asksFirst);
    // Replaced only after captionChanged is worked out, since that needs the old value. An absent
    // row counts as not asking first, so going from a row that asks first to no row also refreshes
    // the accessibility caption.
    m_keyboard = std::move(now);
    emit keyboardChanged();
    if (captionChanged)
        emit changed();
    // A row that went away means keys need nothing more.
    emit announcement(m_keyboard ? m_keyboard->announcement : QStringLiteral("Keyboard control is on."));
}

// The outcome is not read here; a change in access arrives through the accessChanged subscription
// and followKeyboard.
void SettingsPageState::requestKeyboard() {
    platform().syntheticKeyboard().requestAccess();
}

// Gives one row for each checked target, in the order of checkedTargets. A target without a status
// still gets a row reading "Not checked", with the default tone and request flag.
QList<SettingsPageState::PermissionRow> SettingsPageState::automationRows() const {
    using Kind = ProductPermissions::Status::Kind;
    QList<PermissionRow> rows;
    for (const auto target : ProductPermissions::checkedTargets) {
        PermissionRow row;
        row.title = ProductPermissions::displayName(target);
        row.status = QStringLiteral("Not checked");
        const auto found = m_permissions.statuses().find(target);
        if (found != m_permissions.statuses().end()) {
            const ProductPermissions::Status& status = found->second;
            row.status = status.label(target);
            row.canRequest = status.kind() == Kind::needsApproval || ProductPermissions::canTurnOn(target, status);
            switch (status.kind()) {
            case Kind::allowed:
                row.tone = Tone::success;
                break;
            case Kind::denied:
                row.tone = Tone::error;
                break;
            case Kind::needsApproval:
            case Kind::settingsRefused:
                row.tone = Tone::warning;
                break;
            // Kinds not listed, such as a probe that is running or timed out, keep the row's
            // default tone.
            default:
                break;
            }
        }
        rows.append(row);
    }
    return rows;
}

bool SettingsPageState::showsTimedOutCaption() const {
    // The caption speaks of Spotify's player; LibreOffice's row says itself that it did not answer.
    const auto spotify = m_permissions.statuses().find(ProductPermissions::Target::spotify);
    return spotify != m_permissions.statuses().end() &&
           spotify->second.kind() == ProductPermissions::Status::Kind::timedOut;
}

void SettingsPageState::refreshPermissions() {
    m_permissions.refresh();
}

void SettingsPageState::requestAccessibility() {
    // The result is kept because accessibilityCaption uses it to decide on the restart reminder;
    // each new request overwrites it. The refresh follows so the state is read after the attempt.
    m_accessibilityRequested = platform().accessibility().requestEnable();
    m_permissions.refresh();
    emit changed();
}

// Other targets are checked at once. The keynote target, which stands for Impress in this code,
// goes through followImpressTurnOn because it may need a second probe after the user has answered
// a question.
void SettingsPageState::requestAutomation(ProductPermissions::Target target) {
    if (target != ProductPermissions::Target::keynote) {
        m_permissions.check(target, true);
        return;
    }
    // A question on screen is answered first; a Turn On already under way is not sent twice.
    if (m_acceptorQuestion || m_impressTurnOn)
        return;
    m_impressTurnOn = ImpressTurnOn{ProductPermissions::ProbeKind::prompt};
    followImpressTurnOn();
}

QString SettingsPageState::acceptorQuestionTitle() {
    return QStringLiteral("Replace LibreOffice\u2019s connection setting?");
}

QString SettingsPageState::acceptorQuestionText(const QString& acceptor) {
    return QStringLiteral("LibreOffice is set to accept connections as \u201c%1\u201d. Quorvel did not make this "
                          "setting. Turning on Impress control replaces it with Quorvel\u2019s private pipe, which "
                          "only your account can use. From the next start of LibreOffice, other programs that "
                          "connect through the old setting will no longer reach it.")
        .arg(acceptor);
}

void SettingsPageState::answerAcceptorQuestion(bool replace) {
    if (!m_acceptorQuestion)
        return;
    // Cleared before going on, so a second answer to the same question returns above and a later
    // Turn On is not blocked by it. Declining sends no probe and announces the failure text kept
    // from the first one.
    m_acceptorQuestion.reset();
    if (replace) {
        m_impressTurnOn = ImpressTurnOn{ProductPermissions::ProbeKind::replacingOwnAcceptor};
        followImpressTurnOn();
    } else {
        emit announcement(m_acceptorKept);
    }
    emit changed();
}

// Called to start a turn-on and again after each status change. A pending turn-on first waits for
// any running probe, then sends its own, then takes the next settled status as its answer. For
// example, a click during a background check sends nothing until that check ends; the following
// statusesChanged sends the prompt probe, and a later one reads the result.
void SettingsPageState::followImpressTurnOn() {
    constexpr auto impress = ProductPermissions::Target::keynote;
    // A check made while a probe runs would be dropped: it waits for that probe's answer.
    if (!m_impressTurnOn || m_permissions.isChecking(impress))
        return;
    if (!m_impressTurnOn->sent) {
        // Set before check, so a status signal raised during that call cannot send the probe a
        // second time.
        m_impressTurnOn->sent = true;
        m_permissions.check(impress, m_impressTurnOn->kind);
        return;
    }
    // The turn-on is taken out before its result is used, so later status changes no longer count
    // as its answer and a new one can start.
    const auto kind = std::exchange(m_impressTurnOn, std::nullopt)->kind;
    const auto found = m_permissions.statuses().find(impress);
    if (found == m_permissions.statuses().end())
        return;
    const ProductPermissions::Status& status = found->second;
    if (kind == ProductPermissions::ProbeKind::prompt) {
        // The prompt probe only finds out whether the user's own acceptor is in the way. If it
        // reports one, the question is raised and the failure text is saved for a refusal; if not,
        // the turn-on ends here and the row shows the status.
        m_acceptorQuestion = status.ownAcceptor();
        m_acceptorKept = status.failure();
        return;
    }
    emit announcement(status.failure().isEmpty()
                          ? QStringLiteral("LibreOffice\u2019s connection setting was replaced by Quorvel\u2019s "
                                           "private pipe.")
                          : status.failure());
}

void SettingsPageState::logImpressFailure() {
    const auto found = m_permissions.statuses().find(ProductPermissions::Target::keynote);
    using Kind = ProductPermissions::Status::Kind;
    // A probe under way, or one still awaited, says nothing yet: the same answer after every refresh is logged once.
    if (found == m_permissions.statuses().end() || found->second.kind() == Kind::checking ||
        found->second.kind() == Kind::timedOut)
        return;
    const QString& failure = found->second.failure();
    // Compares with the last settled answer, and an empty failure is remembered too. For failure
    // A, A, none, A the log gets two records: the repeat is skipped, but the return of A after a
    // success is logged again.
    if (failure == m_impressFailureLogged)
        return;
    m_impressFailureLogged = failure;
    if (!failure.isEmpty())
        m_model.record(QStringLiteral("Impress control \u00b7 ") + failure);
}

// Showing the page drops a port that was typed but not applied and puts the saved one back.
void SettingsPageState::appeared() {
    showPortText(QString::number(m_model.settings().port));
    m_login = m_autostart.status();
    m_permissions.refresh();
    emit changed();
}

// Rereads what may have changed while another application was in front. Unlike appeared, it leaves
// the port text alone, so switching applications does not lose a half-typed number.
void SettingsPageState::applicationBecameActive() {
    m_login = m_autostart.status();
    m_permissions.refresh();
    emit changed();
}
