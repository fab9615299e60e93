/*
 * Plays a Start cue and then a Stop cue through a real model on the fake desktop, and checks which
 * commands ran, who is in front and what the log says. The scripted command runner stands in for
 * the presenter: its first request puts Keynote in front and marks the presenter as running, which
 * the model's session and driver then react to. Tests wait for the model to become idle after each
 * cue and keep the log size reached after the Start, so that the Stop's lines can be read alone.
 * What ZEDI's foreground and output code remembers is shared by the process and is cleared after
 * each test.
 */
#include "Engine/VarnelModel.hpp"
#include "Handoff/ZEDIForeground.hpp"
#include "Handoff/ZEDIOutputRestoration.hpp"
#include "Platform/Sleep.hpp"

#include "support/FakeDesktop.hpp"
#include "support/FakePresenter.hpp"
#include "support/RunTask.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString keynoteID = QStringLiteral("libreoffice-impress");
const QString zediID = QStringLiteral("com.soloautomation.solopro");

// From a Keynote Start cue to a Keynote Stop cue through the model's own session, Keynote driver and Stop-first
// return, on the fake desktop; only the command runner is scripted: it plays Keynote's part.
class KeynoteStartToStop : public ::testing::TestWithParam<bool> {
protected:
    // Default settings but for `restoreOutput`.
    void save(bool restoreOutput) {
        VarnelSettings settings;
        settings.setRestoreZEDIExternalOutput(restoreOutput);
        model->save(settings);
    }

    FakeDesktop desktop;
    FakeApplicationRef zedi = desktop.applications().addRunning(zediID, QStringLiteral("SOLOstudio PRO"));
    // Empty until the first command runs. It stays set after the application is terminated, so a
    // later request is recorded without launching Keynote a second time.
    FakeApplicationRef keynote;
    // Impress runs, as its presenter tells, from the Start on.
    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
    QList<ActionRequest> ran;
    // Declared last, so it is destroyed first, while the desktop, the presenter and the request
    // list its callbacks refer to still exist.
    std::unique_ptr<VarnelModel> model;

    KeynoteStartToStop() {
        desktop.applications().setFrontmost(zedi);
        presenter->running = false;
        VarnelModel::Collaborators collaborators;
        collaborators.presenter = presenter;
        // Records each request before acting on it and reports success. Probes sent through here
        // would be recorded as well, so the size of the list also shows that none were.
        collaborators.runBuiltIn = [this](ActionRequest request) -> QCoro::Task<std::optional<QString>> {
            ran.append(request);
            // The Start command launches Keynote into its slideshow.
            if (!keynote) {
                keynote = desktop.applications().addRunning(keynoteID, QStringLiteral("Keynote"));
                desktop.applications().setFrontmost(keynote);
                presenter->running = true;
            }
            co_return std::nullopt;
        };
        model = std::make_unique<VarnelModel>(desktop.keyValueStore(), std::move(collaborators));
    }

    // ZEDI foreground control keeps what it remembered for the whole process.
    ~KeynoteStartToStop() override {
        ZEDIForeground::clearRememberedZEDI();
        ZEDIForeground::unhideKeynote({});
        runTask(ZEDIOutputRestoration::clear());
    }

    // Sleeps before the first check, which gives work just queued by a cue the chance to begin;
    // checking first could find the model idle too early. Both conditions count, since jobs may be
    // waiting while no action is marked busy.
    static QCoro::Task<> idle(VarnelModel& model) {
        do
            co_await sleepFor(10ms);
        while (model.isActionBusy() || !model.jobs().empty());
    }

    void runTest(Action action) {
        model->test(Mapping(QStringLiteral("/keynote"), action), std::nullopt, true);
        runTask(idle(*model));
    }

    // Reverses the model's log so that the oldest entry comes first. The tests rely on this twice:
    // a larger index means a later line, and dropping the first afterStart.size() entries leaves
    // the lines of the second cue.
    QStringList logTexts() const {
        QStringList texts;
        for (const auto& entry : model->log())
            texts.prepend(entry.text);
        return texts;
    }
};

TEST_P(KeynoteStartToStop, opensTheSessionAtStartAndReturnsToZEDIAtStop) {
    const bool keynoteQuitsBeforeStop = GetParam();

    runTest(Action::keynoteStart);
    // Keynote was not running, so no probe ran: only the Start command.
    ASSERT_EQ(ran.size(), 1);
    EXPECT_EQ(model->presentation().owner(), keynoteID);
    ASSERT_TRUE(ZEDIForeground::rememberedIdentity());
    EXPECT_EQ(ZEDIForeground::rememberedIdentity()->pid, zedi->processIdentifier());
    const auto afterStart = logTexts();
    EXPECT_TRUE(
        afterStart.contains(QStringLiteral("Display handoff · Created presentation session for libreoffice-impress.")));
    EXPECT_TRUE(afterStart.filter(QStringLiteral("Return to ZEDI · Start discovery · ")).size() == 1)
        << afterStart.join('\n').toStdString();

    // Both sides have to be told that Keynote has gone: the desktop loses the application, and the
    // presenter, whose word the driver takes on whether it runs, says so too.
    if (keynoteQuitsBeforeStop) {
        keynote->terminate();
        presenter->running = false;
    }
    runTest(Action::keynoteStop);

    // The count includes the Start: 1 when Keynote quit in between, 2 when the Stop command
    // followed.
    EXPECT_EQ(ran.size(), keynoteQuitsBeforeStop ? 1 : 2) << "no Stop is sent to a Keynote that has quit";
    if (!keynoteQuitsBeforeStop) {
        EXPECT_EQ(ran.last(), request(Action::keynoteStop, QString(), std::nullopt, true));
    }
    // The return to ZEDI happens on both branches, also where no Stop command was sent, and the
    // session and the remembered ZEDI are given up with it.
    EXPECT_EQ(desktop.applications().activeApplication(), zedi);
    EXPECT_FALSE(model->presentation().owner());
    EXPECT_FALSE(ZEDIForeground::rememberedIdentity());

    const auto lines = logTexts().mid(afterStart.size());
    const auto returned = lines.indexOf(QStringLiteral("Returned to SOLOstudio."));
    const auto invalidated =
        lines.indexOf(QStringLiteral("Display handoff · Invalidated presentation session · Stop completed."));
    // A missing line has index -1. Checking this one first makes the next comparison prove two
    // things at once, that the invalidation was logged and that it came after the return.
    EXPECT_GE(returned, 0) << lines.join('\n').toStdString();
    EXPECT_GT(invalidated, returned);
    EXPECT_TRUE(lines.contains(QStringLiteral("Completed Test · Impress Stop."))) << lines.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Model, KeynoteStartToStop, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "keynoteQuitsFirst" : "keynoteStillRunning"; });

// The same with ZEDI's fullscreen output on an external display: the Start remembers the window, and the Stop-first
// return brings it back once ZEDI is in front, then the session forgets it.
class KeynoteOutputStartToStop : public KeynoteStartToStop {
protected:
    // Describes one window to two sources, accessibility and the display server, with the same
    // process, title and frame. The frame fills the external display, which starts at x = 1512
    // where the first display ends. All this has to stand before the Start, when the window is
    // remembered.
    void SetUp() override {
        const QRectF external(1512, 0, 1920, 1080);
        desktop.accessibility().setEnabled(true);
        desktop.displayServer().setDisplays(std::vector<DisplayInfo>{
            {1, QRectF(0, 0, 1512, 982), true, false, true, true}, {2, external, false, false, true, false}});
        auto window = std::make_shared<FakeElement>(zedi->processIdentifier(), AccessibilityRole::window,
                                                    QStringLiteral("SOLOstudio PRO"));
        window->set(AccessibilityAttribute::position, external.topLeft())
            .set(AccessibilityAttribute::size, external.size());
        desktop.accessibility()
            .application(zedi->processIdentifier())
            ->set(AccessibilityAttribute::windows, std::vector<AccessibilityElementRef>{window});
        desktop.displayServer().setWindows(std::vector<WindowInfo>{
            {10, zedi->processIdentifier(), 0, external, QStringLiteral("SOLOstudio PRO"), true}});
        save(true);
    }
};

TEST_F(KeynoteOutputStartToStop, remembersTheOutputAtStartAndRestoresItAfterZEDIReturns) {
    runTest(Action::keynoteStart);
    const auto afterStart = logTexts();
    // A regular expression given to indexOf has to match a whole entry, hence the trailing ".*"
    // for the part of the line that varies.
    const auto discovery = afterStart.indexOf(QRegularExpression(QStringLiteral("Return to ZEDI · Start discovery.*")));
    const auto captured =
        afterStart.indexOf(QStringLiteral("ZEDI output · Remembered the fullscreen window on the external display."));
    EXPECT_GE(discovery, 0) << afterStart.join('\n').toStdString();
    EXPECT_GT(captured, discovery);

    runTest(Action::keynoteStopCompatibility);
    const auto lines = logTexts().mid(afterStart.size());
    const QStringList inOrder{
        QStringLiteral("Returned to SOLOstudio."),
        QStringLiteral("ZEDI output · Foreground handoff confirmed. Starting output restoration."),
        QStringLiteral("ZEDI output · The remembered output window is visible on the external display."),
        QStringLiteral("Display handoff · Invalidated presentation session · Stop completed."),
    };
    // Each search begins after the last line found, so the four lines have to appear in this
    // order, with others allowed between them. A missing line gives -1 and fails the check; taking
    // the maximum keeps the old position, so the remaining lines are still looked for in the right
    // part of the log.
    qsizetype previous = -1;
    for (const QString& line : inOrder) {
        const auto at = lines.indexOf(line, previous + 1);
        EXPECT_GT(at, previous) << line.toStdString() << "\n" << lines.join('\n').toStdString();
        previous = std::max(previous, at);
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("Completed Test · Impress Stop (Compatibility).")))
        << lines.join('\n').toStdString();

    // The session's end forgot the window.
    EXPECT_EQ(runTask(ZEDIOutputRestoration::experimentPrerequisiteFailure(zedi->processIdentifier())),
              QStringLiteral("No ZEDI output was captured at Impress Start."));
}

} // namespace
