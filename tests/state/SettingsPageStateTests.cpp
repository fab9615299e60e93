/*
 * Drives the settings page's state over a real model and a fake desktop, and checks the texts,
 * tones and availability that a view would draw from it. Changes reach the page from three sides:
 * its own setters, a model save made elsewhere, and the desktop's services. Port and switch
 * changes show at once, while login changes and automation checks end later, so tests call
 * drainEvents or settle before they read the outcome. The fixture scripts the answers of the
 * permission probe, including a closed LibreOffice whose state changes when Turn On is used.
 */
#include "Pages/Settings/State/SettingsPageState.hpp"

#include "support/FakeDesktop.hpp"
#include "support/LoopbackSocket.hpp"
#include "support/RunTask.hpp"
#include "support/SavedEnvironment.hpp"

#include "Platform/Office/Impress/ImpressPresenter.hpp"
#include "Platform/Sleep.hpp"
#include "Runtime/SerialQueue.hpp"
#include "support/CaseName.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using Option = SettingsPageState::Option;
using Tone = SettingsPageState::Tone;
using Target = ProductPermissions::Target;
using Status = ProductPermissions::Status;
using ProbeKind = ProductPermissions::ProbeKind;

// One turn may run a handler that queues the next event, so a few turns let a short chain finish.
// This does not wait for background jobs; settle does that.
void drainEvents() {
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
}

// One page over a model on the fake desktop, with a permission checker whose probe the test scripts.
class SettingsPageTest : public ::testing::Test {
protected:
    // The probe captures this fixture and reads its members from a job. The body of a destructor
    // runs before the members are destroyed, so waiting here keeps a late probe from reading
    // members that are gone. A test that holds the silent probes has to release them first.
    ~SettingsPageTest() override {
        waitUntil([] { return SerialQueue::jobsInFlight() == 0; });
    }
    // The order of these members matters. The model is built from the desktop, the permissions'
    // probe reads the fields declared between them, and the page is built last from all three.
    // Destruction runs the other way, so the page goes first.
    FakeDesktop desktop;
    VarnelModel model{desktop.keyValueStore()};
    // A target without an entry answers as allowed, so a test lists just the targets whose answer
    // matters to it.
    std::map<Target, Status> probeAnswers;
    // A closed LibreOffice answers from its profile, which Turn On (a prompting check) writes. An acceptor the user
    // set there is left alone unless the check replaces it; a write that fails changes nothing. Set before a probe.
    std::atomic<bool> impressClosed = false;
    // Atomic because the probe sets it in its job while the test reads it from its own thread.
    std::atomic<bool> impressTurnedOn = false;
    std::optional<QString> userAcceptor;
    std::optional<QString> writeFailure;
    std::atomic<int> replacements = 0;
    // While not cancelled, silent probes of Impress wait for it.
    CancellationToken silentProbesHeld;
    ProductPermissions permissions{[](Target) { return true; },
                                   [this](Target target, ProbeKind kind) {
                                       // The target called keynote is the one behind the page's
                                       // LibreOffice Impress row. While impressClosed is set, its
                                       // answer comes from closedImpress and an entry in
                                       // probeAnswers has no effect.
                                       if (target == Target::keynote && impressClosed)
                                           return closedImpress(kind);
                                       const auto found = probeAnswers.find(target);
                                       return found == probeAnswers.end() ? Status::allowed() : found->second;
                                   }};
    SettingsPageState page{model, permissions, desktop.autostart()};

    // Cancelled from the start, so silent probes answer without waiting. A test that wants to hold
    // them puts a fresh token in place before it refreshes.
    SettingsPageTest() { silentProbesHeld.cancel(); }

    // Plays a LibreOffice that is not running. A silent probe only reports, and the other kinds
    // try to turn Impress control on: they stop at the user's own acceptor unless told to replace
    // it, then at a failing write, and only past both is the new state stored.
    Status closedImpress(ProbeKind kind) {
        // The day is just longer than a test can take; what ends the wait is cancelling the token.
        if (kind == ProbeKind::silent)
            blockingSleepFor(std::chrono::hours(24), silentProbesHeld);
        // Taken before anything is written, so a check that is stopped or fails reports the state
        // that stood before it. On a first Turn On that is appNotRunning.
        const Status closed = impressTurnedOn ? Status::acceptsAtStart() : Status::appNotRunning();
        if (kind == ProbeKind::silent)
            return closed;
        // The acceptor itself travels with the sentence, while the write failure below carries a
        // sentence alone. Only the first of the two leads the page to ask its question.
        if (userAcceptor && kind != ProbeKind::replacingOwnAcceptor)
            return closed.withFailure(ImpressPresenter::ownAcceptorText(*userAcceptor), userAcceptor);
        // Counted before the write is tried, so a replacement whose write fails counts as one too.
        if (kind == ProbeKind::replacingOwnAcceptor)
            ++replacements;
        if (writeFailure)
            return closed.withFailure(*writeFailure);
        impressTurnedOn = true;
        return Status::acceptsAtStart();
    }

    void refreshAndSettle() {
        page.refreshPermissions();
        settle();
    }

    // Waits for both the statuses and the jobs, since a job can be over while its answer has not
    // yet reached the statuses. A failed ASSERT in a helper leaves only the helper, so the calling
    // test goes on and its own checks fail after it.
    void settle() {
        ASSERT_TRUE(waitUntil([this] {
            for (const auto& [target, status] : permissions.statuses())
                if (status == Status::checking())
                    return false;
            return SerialQueue::jobsInFlight() == 0;
        }));
    }
};

TEST_F(SettingsPageTest, AFreshDocumentShowsTheDefaultsWithTheMaskUnavailable) {
    EXPECT_FALSE(page.isOn(Option::startReceiverOnLaunch));
    EXPECT_TRUE(page.isOn(Option::returnToZEDI));
    EXPECT_FALSE(page.isOn(Option::restoreExternalOutput));
    // The mask is on and yet unavailable: the value shown and whether it can be changed are
    // separate questions. It waits for restoreExternalOutput, which is off in a fresh document.
    EXPECT_TRUE(page.isOn(Option::maskTransition));
    EXPECT_FALSE(page.isUnavailable(Option::restoreExternalOutput));
    EXPECT_TRUE(page.isUnavailable(Option::maskTransition));
    // An unavailable switch says which switch it waits for; an available one says nothing.
    EXPECT_EQ(page.unavailableReason(Option::maskTransition),
              QStringLiteral("Turn on \u201CRestore ZEDI external output\u201D to change this."));
    EXPECT_EQ(page.unavailableReason(Option::restoreExternalOutput), std::nullopt);
}

TEST_F(SettingsPageTest, SwitchesSaveOneExplicitValueAndChangeWhatDependsOnThem) {
    page.setOption(Option::restoreExternalOutput, true);
    EXPECT_TRUE(model.settings().restoreZEDIExternalOutput());
    EXPECT_FALSE(page.isUnavailable(Option::maskTransition));

    // The switches form a chain: the mask needs the restore switch, and that one needs
    // returnToZEDI. Turning off the top one makes both below it unavailable.
    page.setOption(Option::returnToZEDI, false);
    EXPECT_TRUE(page.isUnavailable(Option::restoreExternalOutput));
    EXPECT_TRUE(page.isUnavailable(Option::maskTransition));
    // The restore switch is on at this point, so the mask must name returnToZEDI, the one that is
    // really off, and not simply its direct neighbour.
    for (const Option waiting : {Option::restoreExternalOutput, Option::maskTransition})
        EXPECT_EQ(page.unavailableReason(waiting),
                  QStringLiteral("Turn on \u201CReturn to ZEDI after presentation\u201D to change this."));
    // Unavailable switches keep showing what is stored.
    EXPECT_TRUE(page.isOn(Option::restoreExternalOutput));
    EXPECT_TRUE(page.isOn(Option::maskTransition));
    EXPECT_TRUE(page.error().isEmpty());

    // Written explicitly: the stored document holds the value even where it equals the default.
    page.setOption(Option::maskTransition, true);
    // The mask was on before this save as well, so reading the setting back could not tell a
    // stored value from the default. The JSON can.
    EXPECT_TRUE(model.settings().toJson().contains("\"maskZEDITransition\":true"));
}

struct PortCase {
    const char* text;
    std::optional<quint16> saved; // none: the field's sentence and nothing saved
};

// SettingsPageTest is a plain fixture that TEST_F uses too, so the parameter comes in through
// WithParamInterface.
class PortText : public SettingsPageTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortText, IsSavedOrRefusedWithTheFieldsSentence) {
    const PortCase& example = GetParam();
    page.setPortText(QString::fromUtf8(example.text));
    page.applyPort();
    if (example.saved) {
        EXPECT_EQ(model.settings().port, *example.saved);
        EXPECT_TRUE(page.portError().isEmpty());
        EXPECT_TRUE(page.error().isEmpty());
        // The field is rewritten from the number saved: "09001" is stored as 9001 and then reads
        // "9001".
        EXPECT_EQ(page.portText(), QString::number(*example.saved));
    } else {
        // 9000 is the port of a fresh document, so finding it here means nothing was saved. The
        // refusal belongs beside the field, and the page's banner stays empty.
        EXPECT_EQ(model.settings().port, 9000);
        EXPECT_EQ(page.portError(), SettingsPageState::portRangeError);
        EXPECT_TRUE(page.error().isEmpty());
    }
}

// The sentence belongs to the text it refused: it never stands beside a text the field no longer holds.
TEST_F(SettingsPageTest, APortRefusalEndsWhenTheFieldsTextChanges) {
    page.setPortText(QStringLiteral("70000"));
    page.applyPort();
    // Setting the text it already holds is no change, so the sentence stays. Only the different
    // text "7000" further down ends it.
    page.setPortText(QStringLiteral("70000"));
    EXPECT_EQ(page.portError(), SettingsPageState::portRangeError);
    page.setPortText(QStringLiteral("7000"));
    EXPECT_TRUE(page.portError().isEmpty());

    page.setPortText(QStringLiteral("0"));
    page.applyPort();
    // Appearing again puts the stored port back in the field. The refused "0" is gone, and its
    // sentence has to go with it.
    page.appeared();
    EXPECT_EQ(page.portText(), QStringLiteral("9000"));
    EXPECT_TRUE(page.portError().isEmpty());

    page.setPortText(QStringLiteral("0"));
    page.applyPort();
    // A save from elsewhere with another port replaces the text as well: the field goes from the
    // refused "0" to "9100".
    VarnelSettings copy = model.settings();
    copy.port = 9100;
    model.save(copy);
    EXPECT_EQ(page.portText(), QStringLiteral("9100"));
    EXPECT_TRUE(page.portError().isEmpty());
}

// 1 and 65535 are the ends of the accepted range, with 0 and 65536 just outside. A plus sign and
// leading zeros are accepted, but spaces are not trimmed, digits of other scripts are refused, and
// a number too long for an integer type is refused rather than wrapped. GoogleTest wants unique
// names made of plain letters and digits, so caseName is given the index along with the text.
INSTANTIATE_TEST_SUITE_P(Cases, PortText,
                         ::testing::Values(PortCase{"8000", 8000}, PortCase{"+8000", 8000}, PortCase{"09001", 9001},
                                           PortCase{"1", 1}, PortCase{"65535", 65535}, PortCase{"", std::nullopt},
                                           PortCase{"-1", std::nullopt}, PortCase{"0", std::nullopt},
                                           PortCase{"-0", std::nullopt}, PortCase{"65536", std::nullopt},
                                           PortCase{" 80", std::nullopt}, PortCase{"80 ", std::nullopt},
                                           PortCase{"8o", std::nullopt}, PortCase{"+", std::nullopt},
                                           PortCase{"\xd9\xa8\xd9\xa0", std::nullopt}, // Arabic-Indic digits
                                           PortCase{"99999999999999999999999", std::nullopt}),
                         [](const auto& info) { return caseName(info.index, QString::fromUtf8(info.param.text)); });

TEST_F(SettingsPageTest, ApplyPortNeedsAStoppedReceiverAndAChangedText) {
    // The field still shows the saved "9000", so there is nothing to apply.
    EXPECT_FALSE(page.canApplyPort());
    page.setPortText(QStringLiteral("+9000"));
    EXPECT_TRUE(page.canApplyPort()); // a different text, even for the same number
    page.setPortText(QStringLiteral("9001"));
    EXPECT_TRUE(page.canApplyPort());
    // A number no port has is refused as it is typed, before Apply Port could be pressed.
    for (const char* refused : {"70000", "0", "8o", ""}) {
        page.setPortText(QString::fromLatin1(refused));
        EXPECT_FALSE(page.canApplyPort()) << refused;
        // The empty text is the exception: it cannot be applied, but a field just cleared for
        // typing is not met with an error. *refused is the first character, which is zero for "".
        EXPECT_EQ(page.portError(), *refused ? SettingsPageState::portRangeError : QString()) << refused;
    }
    page.setPortText(QStringLiteral("9001"));
    EXPECT_TRUE(page.portError().isEmpty());

    VarnelSettings copy = model.settings();
    // The receiver really starts below, so it gets a port that is free on this machine instead of
    // a fixed one that may be taken.
    copy.port = LoopbackSocket::freePort();
    model.save(copy);
    // This has to follow the save, which would overwrite the field. The text now differs from the
    // saved port and is in range, so the running receiver is what makes canApplyPort false.
    page.setPortText(QStringLiteral("9001"));
    model.start();
    // If the receiver had not left the stopped state, the refusals checked below could not be
    // expected, so the test ends here.
    ASSERT_NE(model.listener(), VarnelModel::Listener::stopped);
    EXPECT_FALSE(page.isPortEditable());
    EXPECT_FALSE(page.canApplyPort());
    // Between drawing and clicking the receiver started: the model's refusal goes to the banner.
    page.applyPort();
    EXPECT_EQ(page.error(), QStringLiteral("Stop the receiver before changing its port."));
    EXPECT_EQ(model.settings().port, copy.port);
    model.stop();
    // Stopping may finish after the call returns, so the test waits for it before the fixture is
    // taken down.
    EXPECT_TRUE(waitUntil([this] { return model.listener() == VarnelModel::Listener::stopped; }));
}

TEST_F(SettingsPageTest, APortSavedElsewhereShowsInTheField) {
    page.setPortText(QStringLiteral("12"));
    VarnelSettings copy = model.settings();
    // 7001 differs from the stored 9000, and that change of port is what makes the field follow
    // and drop the unsaved "12".
    copy.port = 7001;
    model.save(copy);
    EXPECT_EQ(page.portText(), QStringLiteral("7001"));
    // Other saves leave what the user is typing alone.
    page.setPortText(QStringLiteral("12"));
    // This save goes through the same model but leaves the port at 7001, so the field keeps "12".
    page.setOption(Option::startReceiverOnLaunch, true);
    EXPECT_EQ(page.portText(), QStringLiteral("12"));
}

TEST_F(SettingsPageTest, ALoginChangeIsBusyUntilItEndsAndShowsTheStatusReadAfterwards) {
    page.changeLogin(true);
    // The change has only begun and its outcome comes with later events. Until then the switch is
    // busy, and a busy switch is also unavailable.
    EXPECT_TRUE(page.isLoginBusy());
    EXPECT_TRUE(page.isLoginUnavailable());
    page.changeLogin(false); // ignored while the first runs
    drainEvents();
    EXPECT_FALSE(page.isLoginBusy());
    EXPECT_TRUE(page.isLoginOn());
    // Still enabled after the events have run, which shows that the second call was dropped and
    // not kept for later.
    EXPECT_EQ(desktop.autostart().status(), Autostart::Status::enabled);
    EXPECT_TRUE(page.loginError().isEmpty());
}

TEST_F(SettingsPageTest, AFailedLoginChangeShowsTheServicesSentenceUntilTheNextChange) {
    desktop.autostart().setEnableFailure(QStringLiteral("Could not add Quorvel to the login items."));
    page.changeLogin(true);
    drainEvents();
    EXPECT_EQ(page.loginError(), QStringLiteral("Could not add Quorvel to the login items."));
    EXPECT_FALSE(page.isLoginOn());

    // The fake keeps failing until it is told otherwise, so the failure has to be cleared before
    // the retry.
    desktop.autostart().setEnableFailure(std::nullopt);
    page.changeLogin(true);
    // Read before the events run: the old sentence goes when a new change starts, not when it
    // succeeds.
    EXPECT_TRUE(page.loginError().isEmpty());
    drainEvents();
    EXPECT_TRUE(page.isLoginOn());
}

TEST_F(SettingsPageTest, ARegistrationThatDoesNotReadBackAsOnSaysWhichEntryToCheck) {
    desktop.autostart().setEntryLocation(QDir::homePath() + QStringLiteral("/.config/autostart/quorvel.desktop"));
    // Makes the fake take the request without reporting a failure while its status stays as it
    // was. The page has to notice this from the status it reads afterwards.
    desktop.autostart().setEnableIgnored(true);
    page.changeLogin(true);
    drainEvents();
    // The entry was given with its full path under the home folder, and the page shortens that
    // part to ~.
    EXPECT_EQ(page.loginError(),
              QStringLiteral("The autostart entry ~/.config/autostart/quorvel.desktop was written but "
                             "does not read as turned on. Check it, then try again."));
    EXPECT_FALSE(page.isLoginOn());
}

TEST_F(SettingsPageTest, LoginCaptionsFollowTheStatus) {
    desktop.autostart().setStatus(Autostart::Status::enabled);
    // The status was changed behind the page's back. Becoming active makes it read the status
    // again, and appeared does the same further down.
    page.applicationBecameActive();
    EXPECT_TRUE(page.isLoginOn());
    // On, but with no entry location known there is nothing to tell the user.
    EXPECT_EQ(page.loginCaption(), std::nullopt);

    // Where the login item lives, since no system pane lists it.
    desktop.autostart().setEntryLocation(QDir::homePath() + QStringLiteral("/.config/autostart/quorvel.desktop"));
    EXPECT_EQ(page.loginCaption(), QStringLiteral("Quorvel opens at login through its autostart entry, "
                                                  "~/.config/autostart/quorvel.desktop."));
    desktop.autostart().setStatus(Autostart::Status::disabled);
    // This path lies outside the home folder, so it is shown in full.
    desktop.autostart().setEntryLocation(QStringLiteral("/etc/xdg/autostart/quorvel.desktop"));
    page.appeared();
    EXPECT_EQ(page.loginCaption(), QStringLiteral("Turning this on adds the autostart entry "
                                                  "/etc/xdg/autostart/quorvel.desktop, which starts the installed "
                                                  "quorvel."));
}

// The caption names the program the entry starts: the installed one by name, a build by its path, and an entry an
// earlier copy wrote as what it still starts.
TEST_F(SettingsPageTest, TheLoginCaptionNamesTheProgramTheEntryStarts) {
    // A home of its own: a build under a home in a temporary folder would rightly be refused as temporary.
    const SavedEnvironment savedHome{"HOME"};
    // QDir::homePath follows HOME, so the paths below must be built after this line for the page
    // to shorten them to ~. savedHome comes before it so that it sees the value from before the
    // change.
    qputenv("HOME", "/home/someone");
    auto& items = desktop.autostart();
    items.setEntryLocation(QDir::homePath() + QStringLiteral("/.config/autostart/quorvel.desktop"));
    items.setStartsInstalledProgram(false);
    items.setProgram(QDir::homePath() + QStringLiteral("/src/quorvel/build/default/quorvel"));
    page.appeared();
    EXPECT_EQ(page.loginCaption(), QStringLiteral("Turning this on adds the autostart entry "
                                                  "~/.config/autostart/quorvel.desktop, which starts this build, "
                                                  "~/src/quorvel/build/default/quorvel."));
    page.changeLogin(true);
    drainEvents();
    EXPECT_EQ(page.loginCaption(), QStringLiteral("Quorvel opens at login through its autostart entry, "
                                                  "~/.config/autostart/quorvel.desktop, which starts this build, "
                                                  "~/src/quorvel/build/default/quorvel."));

    // Installed since: the entry still starts the build until it is written again.
    items.setStartsInstalledProgram(true);
    // From here on this is the program a newly written entry would start. The entry written by the
    // change above still starts the build, and the caption has to keep the two apart.
    items.setProgram(QStringLiteral("/usr/bin/quorvel"));
    page.appeared();
    EXPECT_EQ(page.loginCaption(), QStringLiteral("Quorvel opens at login through its autostart entry, "
                                                  "~/.config/autostart/quorvel.desktop, which starts "
                                                  "~/src/quorvel/build/default/quorvel. Turn this off and on again "
                                                  "to start the installed quorvel instead."));
    page.changeLogin(false);
    // The events must run between the two changes, because a change asked for while another is
    // under way is ignored. Off and then on writes the entry again, now for the installed program.
    drainEvents();
    page.changeLogin(true);
    drainEvents();
    EXPECT_EQ(page.loginCaption(), QStringLiteral("Quorvel opens at login through its autostart entry, "
                                                  "~/.config/autostart/quorvel.desktop, which starts the installed "
                                                  "quorvel."));
}

// The login item's own program decides, not where this process runs from.
TEST_F(SettingsPageTest, ALoginItemForAProgramInATemporaryFolderCannotBeSetUp) {
    EXPECT_FALSE(page.isLoginUnavailable());
    desktop.autostart().setProgram(QStringLiteral("/tmp/Quorvel/quorvel"));
    // No call to appeared is needed: the page asks for the program's place whenever this is read.
    EXPECT_TRUE(page.isLoginUnavailable());
    EXPECT_EQ(page.loginCaption(), SettingsPageState::locationIssue(QStringLiteral("/tmp/Quorvel/quorvel")));
}

TEST(SettingsLoginLocation, OnlyACopyInATemporaryFolderIsMisplaced) {
    EXPECT_EQ(SettingsPageState::locationIssue(QStringLiteral("/usr/bin/quorvel")), std::nullopt);
    // The folder's name only begins with "tmp", and it lies in a home. Whole path parts are
    // compared, not the letters of the text.
    EXPECT_EQ(SettingsPageState::locationIssue(QStringLiteral("/home/ana/tmpfiles/quorvel")), std::nullopt);
    EXPECT_NE(SettingsPageState::locationIssue(QStringLiteral("/tmp/quorvel-1/quorvel")), std::nullopt);
    // The path is tidied before it is judged: /var/tmp/x/../quorvel is /var/tmp/quorvel, which is
    // in a temporary folder.
    EXPECT_NE(SettingsPageState::locationIssue(QStringLiteral("/var/tmp/x/../quorvel")), std::nullopt);
    // Said in the desktop's words: where it runs from, and why that cannot start at login.
    EXPECT_EQ(SettingsPageState::locationIssue(QStringLiteral("/tmp/build-7/quorvel")),
              QStringLiteral("This Quorvel runs from /tmp/build-7, a temporary folder that is emptied when the "
                             "computer restarts, so it cannot open at login. Install Quorvel, or start a copy kept "
                             "elsewhere, to turn this on."));
}

// The row's Turn On stays in place once used (unavailable then); it is shown only where the bus can run.
TEST_F(SettingsPageTest, TheAccessibilityTurnOnStaysOnceUsedAndIsShownOnlyWhereTheBusRuns) {
    refreshAndSettle();
    EXPECT_TRUE(page.showsAccessibilityRequest());
    EXPECT_TRUE(page.accessibilityRow().canRequest);
    // The fake does not turn itself on when asked, so the test sets beforehand what the user's
    // consent would bring about.
    desktop.accessibility().setEnabled(true);
    page.requestAccessibility();
    EXPECT_TRUE(page.showsAccessibilityRequest());
    // Whether the button is shown and whether it can be pressed are separate. It stays on show
    // here although there is nothing left to request.
    EXPECT_FALSE(page.accessibilityRow().canRequest);
    desktop.accessibility().setEnabled(false);
    desktop.accessibility().setAvailable(false);
    refreshAndSettle();
    EXPECT_FALSE(page.showsAccessibilityRequest());
}

// Other applications' menus are read over the accessibility bus: on, off (and turned on from the row), or not
// running in the session at all.
TEST_F(SettingsPageTest, TheAccessibilityRowTurnsTheBusOnAndSaysWhatElseItTakes) {
    refreshAndSettle();
    EXPECT_EQ(
        page.accessibilityCaption(),
        QStringLiteral("Quorvel reads the menus of other apps through the desktop\u2019s accessibility support."));
    desktop.accessibility().setEnabled(true); // what turning the bus on does
    page.requestAccessibility();
    EXPECT_EQ(desktop.accessibility().promptCount(), 1);
    // Read straight after the request, with no settle between: the accessibility row takes in the
    // new state at once.
    EXPECT_EQ(page.accessibilityRow(), (SettingsPageState::PermissionRow{"Accessibility", "On", Tone::success, false}));
    EXPECT_EQ(page.accessibilityCaption(),
              QStringLiteral("Apps that were already open must be restarted before Quorvel can read their menus."));

    desktop.accessibility().setEnabled(false);
    // With the bus not available at all the row says "Not running" as an error and offers no Turn
    // On. A bus that is merely off shows "Off" as a warning and does offer it.
    desktop.accessibility().setAvailable(false);
    refreshAndSettle();
    EXPECT_EQ(page.accessibilityRow(),
              (SettingsPageState::PermissionRow{"Accessibility", "Not running", Tone::error, false}));
    EXPECT_EQ(page.accessibilityCaption(),
              QStringLiteral("Menus of other apps are read through the desktop\u2019s accessibility support "
                             "(at-spi2-core), which is not running in this session."));
}

// Keys on a desktop that asks first (or cannot send them), as its keyboard reports them.
struct KeyboardCase {
    const char* name;
    KeyboardConsent consent;
    // Separate from the consent because the two can disagree: in OnWithoutTheFront the desktop has
    // given its consent and keys still cannot be sent.
    bool keysGo;
    bool canRequest;
    std::optional<QString> needs;
    QString reason;
    // What the row, its caption and a screen reader say.
    std::optional<SettingsPageState::PermissionRow> row;
    std::optional<QString> caption;
    QString announcement;
};

// These sentences are handed to the fake keyboard and expected back inside the page's own texts,
// so the page has to pass them on word for word.
const QString keyNeeds = QStringLiteral("The desktop asks you each time Quorvel starts.");
const QString frontUnknown = QStringLiteral("Quorvel cannot tell which application is in front.");
const QString noKeys = QStringLiteral("Quorvel cannot send keys on this desktop.");

class SettingsKeyboard : public SettingsPageTest, public ::testing::WithParamInterface<KeyboardCase> {};

// Each state of the desktop's consent shows its row and caption, and a change to it is told once, with the row
// alone redrawn: nothing else on the page changed.
TEST_P(SettingsKeyboard, ShowsTheConsentAndTellsItsChange) {
    const KeyboardCase& c = GetParam();
    EXPECT_EQ(page.keyboardRow(), std::nullopt); // keys need nothing here yet
    QSignalSpy keyboardChanges(&page, &SettingsPageState::keyboardChanged);
    QSignalSpy told(&page, &SettingsPageState::announcement);
    auto& keyboard = desktop.syntheticKeyboard();
    // setAccess comes last on purpose. The three calls together must lead to one signal, and the
    // row must be drawn from all three values.
    keyboard.setMayPostEvents(c.keysGo);
    keyboard.setConsent(c.consent);
    keyboard.setAccess(c.canRequest, c.needs, c.reason);
    EXPECT_EQ(page.keyboardRow(), c.row);
    EXPECT_EQ(page.keyboardCaption(), c.caption);
    EXPECT_EQ(keyboardChanges.size(), 1);
    // An ASSERT, because the next line takes the first entry and the list must not be empty.
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.front().front().toString(), c.announcement);

    // Told again only when something changed.
    keyboard.setAccess(c.canRequest, c.needs, c.reason);
    EXPECT_EQ(keyboardChanges.size(), 1);
    EXPECT_EQ(told.size(), 1);
}

using Row = SettingsPageState::PermissionRow;
// The consent picks the row first, and the other values refine it. With consent given, keysGo
// decides between success and warning. With none, canRequest decides between "Off", which can be
// turned on, and "Not available", which cannot.
INSTANTIATE_TEST_SUITE_P(
    Consents, SettingsKeyboard,
    ::testing::Values(
        KeyboardCase{"Off", KeyboardConsent::off, false, true, keyNeeds, QStringLiteral("Keyboard control is off."),
                     Row{"Keyboard control", "Off", Tone::warning, true}, keyNeeds,
                     QStringLiteral("Keyboard control is off.")},
        KeyboardCase{"Asking", KeyboardConsent::asking, false, false, keyNeeds, QStringLiteral("Answer its dialog."),
                     Row{"Keyboard control", "Waiting for your answer", Tone::secondary, false},
                     QStringLiteral("The desktop is asking whether Quorvel may use the keyboard. Answer its dialog "
                                    "to turn keyboard control on."),
                     QStringLiteral("The desktop is asking whether Quorvel may use the keyboard. Answer its dialog "
                                    "to turn keyboard control on.")},
        KeyboardCase{"Refused", KeyboardConsent::refused, false, true, keyNeeds, QStringLiteral("Not allowed."),
                     Row{"Keyboard control", "Not allowed", Tone::error, true},
                     QStringLiteral("The desktop did not allow keyboard control. Turn On asks again. ") + keyNeeds,
                     QStringLiteral("Keyboard control was not allowed.")},
        KeyboardCase{"On",
                     KeyboardConsent::given,
                     true,
                     false,
                     keyNeeds,
                     {},
                     Row{"Keyboard control", "On", Tone::success, false},
                     keyNeeds,
                     QStringLiteral("Keyboard control is on.")},
        // Allowed, but the app in front cannot be told: the consent stands and the reason leads.
        KeyboardCase{"OnWithoutTheFront", KeyboardConsent::given, false, false, keyNeeds, frontUnknown,
                     Row{"Keyboard control", "On", Tone::warning, false}, frontUnknown + u' ' + keyNeeds,
                     QStringLiteral("Keyboard control is on, but keys cannot be sent yet. ") + frontUnknown},
        KeyboardCase{"NotAvailable", KeyboardConsent::none, false, false, std::nullopt, noKeys,
                     Row{"Keyboard control", "Not available", Tone::error, false}, noKeys,
                     QStringLiteral("Keyboard control is not available. ") + noKeys},
        // A desktop that tells no consent but offers to ask is off until it says more.
        KeyboardCase{"OffWithoutAConsentOfItsOwn", KeyboardConsent::none, false, true, keyNeeds, noKeys,
                     Row{"Keyboard control", "Off", Tone::warning, true}, keyNeeds,
                     QStringLiteral("Keyboard control is off.")}),
    [](const auto& info) { return std::string(info.param.name); });

// Turn On asks the desktop; where keys need nothing the row goes away and says so; the accessibility caption says
// that keys need the bus where the desktop asks first.
TEST_F(SettingsPageTest, TurnOnAsksTheDesktopAndARowThatGoesAwayIsToldAsOn) {
    // Settled before the spy is made, so changes from this refresh are not counted among those the
    // keyboard causes.
    refreshAndSettle();
    auto& keyboard = desktop.syntheticKeyboard();
    keyboard.setMayPostEvents(false);
    keyboard.setConsent(KeyboardConsent::off);
    QSignalSpy changes(&page, &SettingsPageState::changed);
    keyboard.setAccess(true, keyNeeds);
    EXPECT_EQ(changes.size(), 1); // the accessibility caption
    EXPECT_EQ(page.accessibilityCaption(),
              QStringLiteral("Quorvel reads the menus of other apps, and which app is in front, through the "
                             "desktop\u2019s accessibility support. Keys need it on this desktop."));
    page.requestKeyboard();
    // The page only passes the request on, and the fake gives no answer by itself. The calls below
    // play the desktop's part.
    EXPECT_EQ(keyboard.accessRequests(), 1);

    QSignalSpy told(&page, &SettingsPageState::announcement);
    keyboard.setMayPostEvents(true);
    keyboard.setConsent(KeyboardConsent::none);
    keyboard.setAccess(false, std::nullopt);
    // No consent, nothing needed, and keys can be sent: there is nothing left to show, so the row
    // goes. NotAvailable above also has no consent, but there keys cannot be sent and the row
    // stays.
    EXPECT_EQ(page.keyboardRow(), std::nullopt);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.front().front().toString(), QStringLiteral("Keyboard control is on."));
    EXPECT_EQ(
        page.accessibilityCaption(),
        QStringLiteral("Quorvel reads the menus of other apps through the desktop\u2019s accessibility support."));
}

TEST_F(SettingsPageTest, PermissionRowsShowTheirStatusesAndTheTimedOutCaption) {
    // Before the first check both kinds of row say "Not checked", but only accessibility offers
    // Turn On.
    EXPECT_EQ(page.accessibilityRow(),
              (SettingsPageState::PermissionRow{"Accessibility", "Not checked", Tone::secondary, true}));
    // An ASSERT, since the rows are read by index from here on: Spotify is 0 and LibreOffice
    // Impress is 1.
    ASSERT_EQ(page.automationRows().size(), 2);
    EXPECT_EQ(page.automationRows()[0],
              (SettingsPageState::PermissionRow{"Spotify", "Not checked", Tone::secondary, false}));
    EXPECT_EQ(page.automationRows()[1],
              (SettingsPageState::PermissionRow{"LibreOffice Impress", "Not checked", Tone::secondary, false}));

    probeAnswers.insert_or_assign(Target::spotify, Status::appNotRunning());
    refreshAndSettle();
    EXPECT_EQ(page.accessibilityRow(), (SettingsPageState::PermissionRow{"Accessibility", "Off", Tone::warning, true}));
    EXPECT_EQ(page.automationRows()[0],
              (SettingsPageState::PermissionRow{"Spotify", "Not running", Tone::secondary, false}));
    probeAnswers.insert_or_assign(Target::spotify, Status::allowed());
    refreshAndSettle();
    EXPECT_EQ(page.automationRows()[0],
              (SettingsPageState::PermissionRow{"Spotify", "Reachable over MPRIS", Tone::success, false}));
    EXPECT_FALSE(page.showsTimedOutCaption());

    // Impress control: turned on from here while LibreOffice does not accept yet, then connected.
    probeAnswers.insert_or_assign(Target::keynote, Status::notAccepting());
    refreshAndSettle();
    EXPECT_EQ(
        page.automationRows()[1],
        (SettingsPageState::PermissionRow{"LibreOffice Impress", "Not accepting Quorvel yet", Tone::secondary, true}));
    probeAnswers.insert_or_assign(Target::keynote, Status::allowed());
    refreshAndSettle();
    EXPECT_EQ(page.automationRows()[1],
              (SettingsPageState::PermissionRow{"LibreOffice Impress", "Connected", Tone::success, false}));
    // Its caption speaks of Spotify alone.
    probeAnswers.insert_or_assign(Target::keynote, Status::timedOut());
    refreshAndSettle();
    EXPECT_FALSE(page.showsTimedOutCaption());

    probeAnswers.insert_or_assign(Target::spotify, Status::timedOut());
    refreshAndSettle();
    EXPECT_TRUE(page.showsTimedOutCaption());
    // A refusal takes the place of the timeout. The caption goes, and the row turns to the error
    // tone.
    probeAnswers.insert_or_assign(Target::spotify, Status::denied());
    refreshAndSettle();
    EXPECT_FALSE(page.showsTimedOutCaption());
    EXPECT_EQ(page.automationRows()[0].tone, Tone::error);
}

TEST_F(SettingsPageTest, ImpressTurnedOnWhileClosedSaysItWillAcceptQuorvelWhenItStarts) {
    // A closed LibreOffice can still be turned on, because its profile can be written while it is
    // not running. Spotify's "Not running" row offers no such thing.
    impressClosed = true;
    refreshAndSettle();
    EXPECT_EQ(page.automationRows()[1],
              (SettingsPageState::PermissionRow{"LibreOffice Impress", "Not running", Tone::secondary, true}));

    // This check is not silent. No acceptor and no write failure stand in its way, so
    // closedImpress sets impressTurnedOn, and the silent refresh that follows reads it back as
    // acceptsAtStart.
    page.requestAutomation(Target::keynote);
    refreshAndSettle();
    const SettingsPageState::PermissionRow accepting{
        "LibreOffice Impress", "Not running \u00b7 will accept Quorvel when it starts", Tone::secondary, false};
    EXPECT_EQ(page.automationRows()[1], accepting);
    // Nothing of the user's stood in the way, so nothing was asked.
    EXPECT_EQ(page.acceptorQuestion(), std::nullopt);
    // Read again from the profile, it stays so until LibreOffice starts.
    refreshAndSettle();
    EXPECT_EQ(page.automationRows()[1], accepting);
}

TEST_F(SettingsPageTest, ATurnOnPressedWhileARefreshProbesImpressIsSentOnceThatProbeAnswers) {
    impressClosed = true;
    // Must be in place before the refresh starts, or the silent probe would see the cancelled
    // token and answer right away.
    silentProbesHeld = CancellationToken();
    page.refreshPermissions();
    // Makes sure the probe is really under way. Otherwise Turn On would go straight through and
    // the waiting would not be tested.
    ASSERT_TRUE(permissions.isChecking(Target::keynote));
    // The checker drops a check made now; the page keeps it until the refresh's probe has answered.
    page.requestAutomation(Target::keynote);
    // Lets the silent probe answer that LibreOffice is not running. The page then sends the Turn
    // On it kept, and that second check is the one that sets impressTurnedOn.
    silentProbesHeld.cancel();
    settle();
    EXPECT_TRUE(impressTurnedOn);
    EXPECT_EQ(page.automationRows()[1].status, "Not running \u00b7 will accept Quorvel when it starts");
}

const QString usersAcceptor = QStringLiteral("socket,host=localhost,port=2002;urp;");
// Built from usersAcceptor, which has to stay above it: constants like these are initialised in
// the order they stand in the file.
const QString kept = ImpressPresenter::ownAcceptorText(usersAcceptor);
const QString unwritable = QStringLiteral("Could not write LibreOffice's settings "
                                          "/home/ada/.config/libreoffice/4/user/registrymodifications.xcu: "
                                          "Permission denied.");

struct AcceptorAnswer {
    const char* name;
    bool replace;
    // Matters only when the answer is yes. The first check stops at the user's acceptor before it
    // reaches the write, and a no sends no further check.
    std::optional<QString> writeFailure;
    // What the Impress row says afterwards, and what a screen reader is told.
    QString status;
    QString said;
    bool turnedOn;
    // Without it GoogleTest would print the raw bytes of the struct as the parameter. As a friend
    // it is still found by argument-dependent lookup.
    friend void PrintTo(const AcceptorAnswer& value, std::ostream* out) { *out << value.name; }
};

class AcceptorQuestion : public SettingsPageTest, public ::testing::WithParamInterface<AcceptorAnswer> {};

TEST_P(AcceptorQuestion, IsAskedBeforeTheUsersAcceptorIsReplacedAndItsAnswerIsCarriedOut) {
    const AcceptorAnswer& c = GetParam();
    impressClosed = true;
    // Set before the first probe. The silent refresh does not mention it; the Turn On after it is
    // the check that runs into it.
    userAcceptor = usersAcceptor;
    writeFailure = c.writeFailure;
    refreshAndSettle();
    page.requestAutomation(Target::keynote);
    settle();
    // The rest of the test answers this question, so it stops here if none was asked.
    ASSERT_EQ(page.acceptorQuestion(), usersAcceptor);
    EXPECT_EQ(
        page.automationRows()[1],
        (SettingsPageState::PermissionRow{"LibreOffice Impress", "Not running \u00b7 " + kept, Tone::secondary, true}));
    EXPECT_EQ(
        SettingsPageState::acceptorQuestionText(usersAcceptor),
        "LibreOffice is set to accept connections as \u201csocket,host=localhost,port=2002;urp;\u201d. Quorvel "
        "did not make this setting. Turning on Impress control replaces it with Quorvel\u2019s private pipe, which "
        "only your account can use. From the next start of LibreOffice, other programs that connect through "
        "the old setting will no longer reach it.");
    EXPECT_FALSE(impressTurnedOn) << "nothing is changed before the user answers";
    // Another Turn On meanwhile asks nothing new and sends nothing.
    page.requestAutomation(Target::keynote);
    // While the question is open a further Turn On must not start a check, which would meet the
    // same acceptor again.
    EXPECT_FALSE(permissions.isChecking(Target::keynote));

    // Made only now, so the single announcement expected below is the one that follows the answer.
    QSignalSpy said(&page, &SettingsPageState::announcement);
    page.answerAcceptorQuestion(c.replace);
    // The question is gone as soon as it is answered, before the check that a yes sends has ended.
    EXPECT_EQ(page.acceptorQuestion(), std::nullopt);
    settle();
    EXPECT_EQ(page.automationRows()[1].status, c.status);
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.at(0).at(0).toString(), c.said);
    // False for a failed replacement as well: closedImpress returns at the write failure, before
    // it stores the new state.
    EXPECT_EQ(impressTurnedOn, c.turnedOn);
    // A no must not lead to a replacing check at all. A yes leads to exactly one, even when its
    // write fails, and is not tried again.
    EXPECT_EQ(replacements, c.replace ? 1 : 0);
    // Answered once: a later refresh asks nothing.
    refreshAndSettle();
    EXPECT_EQ(page.acceptorQuestion(), std::nullopt);
}

// A no leaves the status of the first Turn On standing and reads its sentence out. A yes sends the
// replacing check, which passes the acceptor: without a write failure it ends in acceptsAtStart,
// and with one the row reads "Not running" followed by the reason, which is also what is
// announced.
INSTANTIATE_TEST_SUITE_P(
    Answers, AcceptorQuestion,
    ::testing::Values(
        AcceptorAnswer{"NoKeepsItAndSaysSo", false, std::nullopt, "Not running \u00b7 " + kept, kept, false},
        AcceptorAnswer{"YesReplacesIt", true, std::nullopt, "Not running \u00b7 will accept Quorvel when it starts",
                       "LibreOffice\u2019s connection setting was replaced by Quorvel\u2019s private pipe.", true},
        AcceptorAnswer{"AFailedReplacementSaysWhy", true, unwritable, "Not running \u00b7 " + unwritable, unwritable,
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
