#include "Handoff/ZEDIForeground.hpp"

#include "Platform/Linux/ProcessTable.hpp"
#include "Platform/Xdg/XdgApplications.hpp"
#include "Runtime/TaskHandle.hpp"
#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"

#include <QDateTime>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using ZEDIForeground::activate;
using ZEDIForeground::keynoteBundleIdentifier;
using ZEDIForeground::zediBundleIdentifier;

QStringList labelsOf(const TransitionTiming& timing) {
    QStringList labels;
    for (const QString& line : timing.lines())
        labels.append(line.section(QStringLiteral(" · "), 3));
    return labels;
}

class ZEDIForegroundTest : public ::testing::Test {
protected:
    void SetUp() override { forgetEverything(); }
    void TearDown() override { forgetEverything(); }

    static void forgetEverything() {
        ZEDIForeground::clearRememberedZEDI();
        ZEDIForeground::unhideKeynote({});
    }

    FakeApplicationRef addZEDI() {
        return desktop.applications().addRunning(zediBundleIdentifier, QStringLiteral("SOLOstudio PRO"));
    }
    FakeApplicationRef addKeynote() {
        return desktop.applications().addRunning(keynoteBundleIdentifier, QStringLiteral("Keynote"));
    }

    LogFunction logger() {
        return [this](const QString& line) { log.append(line); };
    }

    std::optional<QString> runActivate(CancellationToken token = {}) {
        start = desktop.clock().now();
        return runTask(activate(timing, logger(), token));
    }
    std::chrono::nanoseconds elapsed() { return desktop.clock().now() - start; }

    FakeDesktop desktop;
    std::shared_ptr<TransitionTiming> timing = std::make_shared<TransitionTiming>();
    QStringList log;
    Instant start;
};

TEST_F(ZEDIForegroundTest, DescribesAnApplicationOrItsAbsence) {
    const auto zedi = addZEDI();
    const auto anonymous = desktop.applications().addRunning(QString(), QStringLiteral("tool"));
    EXPECT_EQ(ZEDIForeground::describe(nullptr), QStringLiteral("unavailable"));
    EXPECT_EQ(ZEDIForeground::describe(zedi), QStringLiteral("com.soloautomation.solopro PID 501, terminated=false"));
    anonymous->terminate();
    EXPECT_EQ(ZEDIForeground::describe(anonymous), QStringLiteral("? PID 502, terminated=true"));
}

TEST_F(ZEDIForegroundTest, DiscoveryPrefersTheFrontmostThenTheFirstLiveOne) {
    const auto gone = addZEDI();
    const auto first = addZEDI();
    const auto second = addZEDI();
    gone->terminate();
    auto found = ZEDIForeground::discover(zediBundleIdentifier);
    EXPECT_EQ(found.application, first);
    EXPECT_EQ(found.detail, QStringLiteral("workspace inventory"));

    desktop.applications().setFrontmost(second);
    found = ZEDIForeground::discover(zediBundleIdentifier);
    EXPECT_EQ(found.application, second);
    EXPECT_EQ(found.detail, QStringLiteral("foreground"));
}

TEST_F(ZEDIForegroundTest, DiscoveryWithoutALiveOneListsEveryCandidateSeen) {
    EXPECT_EQ(ZEDIForeground::discover(zediBundleIdentifier).detail,
              QStringLiteral("workspace and bundle lookups returned no match"));
    addZEDI()->terminate();
    const auto found = ZEDIForeground::discover(zediBundleIdentifier);
    EXPECT_EQ(found.application, nullptr);
    // The inventory's candidates first, then the bundle lookup's.
    EXPECT_EQ(found.detail, QStringLiteral("com.soloautomation.solopro PID 501, terminated=true; "
                                           "com.soloautomation.solopro PID 501, terminated=true"));
}

TEST_F(ZEDIForegroundTest, KeynoteStartRecordsTheProcessInstance) {
    const auto zedi = addZEDI();
    EXPECT_EQ(ZEDIForeground::preparePresentationStart(logger()), 501);
    EXPECT_EQ(log, QStringList{QStringLiteral("Start discovery · workspace inventory · com.soloautomation.solopro PID "
                                              "501, terminated=false · process start identity recorded")});
    const auto identity = ZEDIForeground::rememberedIdentity();
    ASSERT_TRUE(identity);
    EXPECT_EQ(*identity, (ZEDIProcessIdentity{501, zediBundleIdentifier, zedi->startMicroseconds()}));
}

TEST_F(ZEDIForegroundTest, KeynoteStartWithoutZEDIOrWithoutAStartTime) {
    EXPECT_EQ(ZEDIForeground::preparePresentationStart(logger()), std::nullopt);
    EXPECT_EQ(log.last(), QStringLiteral("Start discovery · workspace and bundle lookups returned no match · "
                                         "unavailable · process start identity unavailable"));
    EXPECT_FALSE(ZEDIForeground::rememberedIdentity());

    addZEDI()->setStartMicroseconds(std::nullopt);
    EXPECT_EQ(ZEDIForeground::preparePresentationStart(logger()), 501);
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("process start identity unavailable")));
}

// What became of the ZEDI recorded at Keynote Start, and what strict and lenient resolution say then.
struct ResolutionCase {
    const char* name;
    std::function<void(FakeApplications&, const FakeApplicationRef& recorded)> change;
    QString strictDetail;
    bool strictFindsRecorded;
    QString lenientDetail;
};

class ZEDIResolution : public ZEDIForegroundTest, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(ZEDIResolution, StrictAndLenient) {
    const auto zedi = addZEDI();
    ZEDIForeground::preparePresentationStart({});
    GetParam().change(desktop.applications(), zedi);

    const auto strict = ZEDIForeground::resolveZEDI(true);
    EXPECT_EQ(strict.detail, GetParam().strictDetail);
    EXPECT_EQ(strict.application, GetParam().strictFindsRecorded ? RunningApplicationRef(zedi) : nullptr);

    const auto lenient = ZEDIForeground::resolveZEDI(false);
    EXPECT_EQ(lenient.detail, GetParam().lenientDetail);
    // Never the process that merely reuses the recorded identifier, unless it is ZEDI found afresh.
    if (lenient.application && lenient.application != zedi) {
        EXPECT_TRUE(GetParam().lenientDetail.contains(QStringLiteral(" · fallback: ")));
    }
}

const QString zedi501 = QStringLiteral("com.soloautomation.solopro PID 501, terminated=false");
const QString zedi501Gone = QStringLiteral("com.soloautomation.solopro PID 501, terminated=true");

INSTANTIATE_TEST_SUITE_P(
    ZEDIForeground, ZEDIResolution,
    ::testing::Values(
        ResolutionCase{"StillRunning", [](FakeApplications&, const FakeApplicationRef&) {},
                       QStringLiteral("captured PID revalidated · ") + zedi501, true,
                       QStringLiteral("captured PID revalidated · ") + zedi501},
        ResolutionCase{"Quit", [](FakeApplications&, const FakeApplicationRef& zedi) { zedi->terminate(); },
                       QStringLiteral("captured PID 501 no longer exists"), false,
                       QStringLiteral("captured PID 501 no longer exists · fallback: ") + zedi501Gone + "; " +
                           zedi501Gone + " · unavailable"},
        ResolutionCase{"QuitAndRelaunched",
                       [](FakeApplications& ws, const FakeApplicationRef& zedi) {
                           zedi->terminate();
                           ws.addRunning(zediBundleIdentifier);
                       },
                       QStringLiteral("captured PID 501 no longer exists"), false,
                       QStringLiteral("captured PID 501 no longer exists · fallback: workspace inventory · "
                                      "com.soloautomation.solopro PID 502, terminated=false")},
        ResolutionCase{"RelaunchedWithTheSameIdentifier",
                       [](FakeApplications& ws, const FakeApplicationRef& zedi) { ws.relaunchReusingIdentifier(zedi); },
                       QStringLiteral("captured PID 501 now belongs to a different process"), false,
                       QStringLiteral("captured PID 501 now belongs to a different process · fallback: workspace "
                                      "inventory · ") +
                           zedi501},
        ResolutionCase{"IdentifierReusedByAStranger",
                       [](FakeApplications& ws, const FakeApplicationRef& zedi) {
                           ws.relaunchReusingIdentifier(zedi, QStringLiteral("org.example.stranger"));
                       },
                       QStringLiteral("captured PID 501 now belongs to a different process"), false,
                       QStringLiteral("captured PID 501 now belongs to a different process · fallback: ") +
                           zedi501Gone + "; " + zedi501Gone + " · unavailable"},
        ResolutionCase{
            "StartTimeUnreadableNow",
            [](FakeApplications&, const FakeApplicationRef& zedi) { zedi->setStartMicroseconds(std::nullopt); },
            QStringLiteral("captured PID 501 could not be validated · PID lookup ") + zedi501 + " · retained " +
                zedi501,
            false,
            QStringLiteral("captured PID 501 could not be validated · PID lookup ") + zedi501 + " · retained " +
                zedi501 + " · fallback: workspace inventory · " + zedi501}),
    [](const ::testing::TestParamInfo<ResolutionCase>& info) { return info.param.name; });

TEST_F(ZEDIForegroundTest, WithoutARecordStrictFindsNothingAndLenientDiscovers) {
    addZEDI();
    const auto strict = ZEDIForeground::resolveZEDI(true);
    EXPECT_EQ(strict.application, nullptr);
    EXPECT_EQ(strict.detail, QStringLiteral("no captured PID"));
    EXPECT_EQ(ZEDIForeground::resolveZEDI(false).detail,
              QStringLiteral("no captured PID · workspace inventory · ") + zedi501);

    TransitionTiming trace;
    EXPECT_EQ(ZEDIForeground::experimentalTarget(trace), nullptr);
    EXPECT_EQ(labelsOf(trace), QStringList{QStringLiteral("ZEDI discovery · no captured PID")});
}

TEST_F(ZEDIForegroundTest, AStartTimeUnreadableAtKeynoteStartFailsEveryRevalidation) {
    addZEDI()->setStartMicroseconds(std::nullopt);
    ZEDIForeground::preparePresentationStart({});
    EXPECT_EQ(ZEDIForeground::resolveZEDI(true).application, nullptr);
    EXPECT_TRUE(
        ZEDIForeground::resolveZEDI(true).detail.startsWith(QStringLiteral("captured PID 501 could not be validated")));
}

TEST_F(ZEDIForegroundTest, BringsZEDIForwardWithKeynoteHiddenInTheFirstAttempt) {
    const auto zedi = addZEDI();
    const auto keynote = addKeynote();
    desktop.applications().setFrontmost(keynote);
    ZEDIForeground::preparePresentationStart({});

    EXPECT_EQ(runActivate(), std::nullopt);
    EXPECT_EQ(elapsed(), 750ms);
    EXPECT_TRUE(keynote->isMinimized());
    EXPECT_EQ(desktop.applications().activeApplication(), zedi);
    EXPECT_EQ(desktop.applications().raiseRequests(),
              (QList<std::pair<pid_t, RaiseOptions>>{{501, RaiseOptions{.allWindows = true}}}));
    EXPECT_EQ(labelsOf(*timing), (QStringList{
                                     "Pre-activation wait began (400 ms)",
                                     "Pre-activation wait ended",
                                     "ZEDI discovery attempt 1 completed",
                                     "Impress editor hide requested",
                                     "Impress hide returned (accepted=true)",
                                     "ZEDI activation attempt 1 requested",
                                     "ZEDI activation returned (accepted=true); 350 ms wait began",
                                     "ZEDI foreground and Impress hidden confirmed",
                                 }));
    EXPECT_EQ(log, (QStringList{
                       "Stop discovery · Impress libreoffice-impress PID 502, terminated=false · foreground · "
                       "foreground libreoffice-impress PID 502, terminated=false",
                       "Stop discovery 1/4 · captured PID revalidated · " + zedi501,
                       "Impress hide · PID 502 · accepted=true",
                       "Activation 1/4 · ZEDI PID 501 · accepted=true · foreground " + zedi501 +
                           " · Impress hidden or exited=true",
                   }));

    // The editor hidden for the audience is shown again before the next Start.
    log.clear();
    ZEDIForeground::unhideKeynote(logger());
    EXPECT_FALSE(keynote->isMinimized());
    EXPECT_EQ(log, QStringList{QStringLiteral("Impress unhide · PID 502 · accepted=true")});
}

// Each way the return can fail, with the sentence and the moment it is given.
struct FailureCase {
    const char* name;
    std::function<void(FakeApplications&)> arrange;
    QString sentence;
    std::chrono::milliseconds at;
    int activations;
};

class ZEDIActivationFailure : public ZEDIForegroundTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ZEDIActivationFailure, GivesItsSentenceAtItsTime) {
    GetParam().arrange(desktop.applications());
    EXPECT_EQ(runActivate(), GetParam().sentence);
    EXPECT_EQ(elapsed(), GetParam().at);
    EXPECT_EQ(desktop.applications().raiseRequests().size(), GetParam().activations);
}

INSTANTIATE_TEST_SUITE_P(
    ZEDIForeground, ZEDIActivationFailure,
    ::testing::Values(
        FailureCase{"ZEDINeverFound",
                    [](FakeApplications& ws) { ws.setFrontmost(ws.addRunning(QStringLiteral("org.example.editor"))); },
                    QStringLiteral("Quorvel could not locate a verified running SOLOstudio PRO process."), 1450ms, 0},
        FailureCase{"ZEDIRefusesToComeForward",
                    [](FakeApplications& ws) {
                        ws.setFrontmost(ws.addRunning(QStringLiteral("org.example.editor")));
                        ws.addRunning(zediBundleIdentifier)->setActivationAccepted(false);
                    },
                    QStringLiteral("The desktop did not bring SOLOstudio to the foreground."), 1800ms, 4},
        FailureCase{"ActivationAcceptedButNothingComes",
                    [](FakeApplications& ws) {
                        ws.addRunning(zediBundleIdentifier);
                        ws.setActivationDelay(std::nullopt);
                    },
                    QStringLiteral("The desktop did not bring SOLOstudio to the foreground."), 1800ms, 4},
        FailureCase{
            "KeynoteRefusesToHide",
            [](FakeApplications& ws) {
                ws.addRunning(zediBundleIdentifier);
                ws.addRunning(keynoteBundleIdentifier)->setHideAccepted(false);
            },
            QStringLiteral("SOLOstudio is active, but the desktop did not confirm that the Impress editor was hidden."),
            1800ms, 4}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(ZEDIForegroundTest, AStrangerComingForwardBetweenAttemptsEndsTheReturn) {
    const auto zedi = addZEDI();
    const auto stranger = desktop.applications().addRunning(QStringLiteral("org.example.stranger"));
    desktop.applications().setActivationDelay(std::nullopt);
    desktop.clock().schedule(desktop.clock().now() + 600ms, [&] { desktop.applications().setFrontmost(stranger); });

    EXPECT_EQ(runActivate(), QStringLiteral("Another app came forward during the handoff."));
    EXPECT_EQ(elapsed(), 750ms); // at the second attempt, without a second activation
    EXPECT_EQ(desktop.applications().raiseRequests().size(), 1);
    EXPECT_EQ(labelsOf(*timing).last(), QStringLiteral("ZEDI discovery attempt 2 completed"));
}

// Who was in front when the return began, and whether the application the focus then moves to, before ZEDI is asked
// forward, ends the return: the desktop hands the focus on when the show's window closes.
struct FocusPassedCase {
    const char* name;
    enum class Initially { presenter, nothing, otherApplication } initially;
    std::optional<QString> result;
};

void PrintTo(const FocusPassedCase& c, std::ostream* os) {
    *os << c.name;
}

class ZEDIFocusPassedOn : public ZEDIForegroundTest, public ::testing::WithParamInterface<FocusPassedCase> {};

TEST_P(ZEDIFocusPassedOn, BeforeZEDIIsAskedForwardOnlyFromTheShow) {
    const auto& c = GetParam();
    const auto zedi = addZEDI();
    const auto keynote = addKeynote();
    const auto editor = desktop.applications().addRunning(QStringLiteral("org.example.editor"));
    const auto probe = desktop.applications().addRunning(QStringLiteral("org.example.probe"));
    using Initially = FocusPassedCase::Initially;
    desktop.applications().setFrontmost(c.initially == Initially::presenter ? keynote
                                        : c.initially == Initially::nothing ? nullptr
                                                                            : editor);
    ZEDIForeground::preparePresentationStart({});
    desktop.clock().schedule(desktop.clock().now() + 200ms, [&] { desktop.applications().setFrontmost(probe); });

    EXPECT_EQ(runActivate(), c.result);
    if (!c.result) {
        EXPECT_EQ(desktop.applications().activeApplication(), zedi);
        EXPECT_TRUE(labelsOf(*timing).contains(
            QStringLiteral("The desktop passed the focus on from the ended show · org.example.probe PID %1, "
                           "terminated=false")
                .arg(probe->processIdentifier())));
    } else {
        EXPECT_TRUE(desktop.applications().raiseRequests().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    ZEDIForeground, ZEDIFocusPassedOn,
    ::testing::Values(FocusPassedCase{"FromTheShow", FocusPassedCase::Initially::presenter, std::nullopt},
                      FocusPassedCase{"FromNothing", FocusPassedCase::Initially::nothing, std::nullopt},
                      FocusPassedCase{"FromAnotherApplication", FocusPassedCase::Initially::otherApplication,
                                      QStringLiteral("Another app came forward during the handoff.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZEDIForegroundTest, TheInitialForegroundMayStayInFront) {
    const auto editor = desktop.applications().addRunning(QStringLiteral("org.example.editor"));
    desktop.applications().setFrontmost(editor);
    const auto zedi = addZEDI();
    zedi->setActivationAccepted(false);
    // Refused three times, then it comes: the editor in front meanwhile is no stranger.
    desktop.clock().schedule(desktop.clock().now() + 1200ms, [&] { zedi->setActivationAccepted(true); });
    EXPECT_EQ(runActivate(), std::nullopt);
    EXPECT_EQ(elapsed(), 1800ms);
}

TEST_F(ZEDIForegroundTest, AZEDIStartedDuringTheReturnIsFoundByALaterAttempt) {
    desktop.clock().schedule(desktop.clock().now() + 500ms, [&] { addZEDI(); });
    EXPECT_EQ(runActivate(), std::nullopt);
    EXPECT_EQ(elapsed(), 400ms + 350ms + 350ms); // found in the second attempt
    EXPECT_TRUE(log.contains(QStringLiteral("Stop discovery 1/4 · no captured PID · workspace and bundle lookups "
                                            "returned no match · unavailable")));
}

TEST_F(ZEDIForegroundTest, CancellationDuringAWaitEndsAtOnceAndKeepsTheHiddenKeynote) {
    addZEDI();
    const auto keynote = addKeynote();
    desktop.applications().setActivationDelay(std::nullopt);
    CancellationToken token;
    desktop.clock().schedule(desktop.clock().now() + 900ms, [token] { token.cancel(); });

    EXPECT_EQ(runActivate(token), QStringLiteral("The foreground handoff was cancelled."));
    EXPECT_EQ(elapsed(), 900ms); // inside the second attempt's wait
    EXPECT_TRUE(keynote->isMinimized());

    ZEDIForeground::unhideKeynote(logger());
    EXPECT_FALSE(keynote->isMinimized());
}

TEST_F(ZEDIForegroundTest, CancellationBeforeTheFirstWait) {
    addZEDI();
    CancellationToken token;
    token.cancel();
    EXPECT_EQ(runActivate(token), QStringLiteral("The foreground handoff was cancelled."));
    EXPECT_EQ(elapsed(), 0ms);
    EXPECT_TRUE(desktop.applications().raiseRequests().isEmpty());
}

TEST_F(ZEDIForegroundTest, UnhidingAKeynoteThatHasQuitDoesNothingAndForgetsIt) {
    addZEDI();
    const auto keynote = addKeynote();
    ASSERT_EQ(runActivate(), std::nullopt);
    keynote->terminate();
    log.clear();

    ZEDIForeground::unhideKeynote(logger());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(desktop.applications().unhideRequests().isEmpty());

    // Forgotten: a Keynote relaunched and hidden by someone else is not touched either.
    ZEDIForeground::unhideKeynote(logger());
    EXPECT_TRUE(desktop.applications().unhideRequests().isEmpty());
}

TEST_F(ZEDIForegroundTest, KeynoteNotRunningNeedsOnlyZEDIInFront) {
    addZEDI();
    EXPECT_EQ(runActivate(), std::nullopt);
    EXPECT_TRUE(desktop.applications().hideRequests().isEmpty());
    EXPECT_TRUE(log.value(2).endsWith(QStringLiteral("Impress hidden or exited=true")));
}

TEST_F(ZEDIForegroundTest, ExperimentalActivationOnlyOverZEDIThePresenterOrThisProgram) {
    const auto zedi = addZEDI();
    const auto keynote = addKeynote();
    const auto stranger = desktop.applications().addRunning(QStringLiteral("org.example.stranger"));
    TransitionTiming trace;

    desktop.applications().setFrontmost(stranger);
    EXPECT_FALSE(ZEDIForeground::experimentMayActivate(zedi, keynoteBundleIdentifier));
    ZEDIForeground::requestExperimentalActivation(zedi, keynoteBundleIdentifier, true, trace);
    EXPECT_TRUE(trace.lines().isEmpty());
    EXPECT_TRUE(desktop.applications().hideRequests().isEmpty());
    EXPECT_TRUE(desktop.applications().raiseRequests().isEmpty());

    desktop.applications().setFrontmost(keynote);
    EXPECT_TRUE(ZEDIForeground::experimentMayActivate(zedi, keynoteBundleIdentifier));
    ZEDIForeground::requestExperimentalActivation(zedi, keynoteBundleIdentifier, true, trace);
    EXPECT_EQ(labelsOf(trace), (QStringList{"Post-Stop Impress editor hide requested · accepted=true",
                                            "ZEDI activation requested · accepted=true · after Stop=true"}));
    EXPECT_EQ(desktop.applications().activeApplication(), zedi);

    // ZEDI already in front: nothing more to ask for.
    ZEDIForeground::requestExperimentalActivation(zedi, keynoteBundleIdentifier, false, trace);
    EXPECT_EQ(trace.lines().size(), 2);

    zedi->terminate();
    EXPECT_FALSE(ZEDIForeground::experimentMayActivate(zedi, keynoteBundleIdentifier));
}

TEST(XdgApplications, ReadsTheStartOfAProcessInstance) {
    XdgApplications host;
    const auto own = host.processStartMicroseconds(getpid());
    ASSERT_TRUE(own);
    EXPECT_EQ(host.processStartMicroseconds(getpid()), own);
    EXPECT_EQ(host.processExistence(getpid()), ProcessExistence::exists);
    // Started after 2020, and before now (a tick of the clock later at most).
    EXPECT_GT(*own, 1'577'836'800'000'000ull);
    EXPECT_LE(*own, quint64(QDateTime::currentMSecsSinceEpoch()) * 1000 + 1'000'000);
    // The same read names the program the process runs.
    EXPECT_EQ(ProcessTable::status(getpid())->command, QStringLiteral("handoff_tests"));

    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    const auto childStart = host.processStartMicroseconds(child);
    ASSERT_TRUE(childStart);
    EXPECT_GE(*childStart, *own);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(host.processStartMicroseconds(child), std::nullopt);
    EXPECT_EQ(host.processExistence(child), ProcessExistence::noSuchProcess);
}

} // namespace
