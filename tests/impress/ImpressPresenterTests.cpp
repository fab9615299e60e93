// The Impress presenter against a real LibreOffice Impress: one office for the whole run (tests/impress/ImpressStage),
// driven as the cue engine drives it and checked over a UNO connection of the fixture's own. The cases run in order.

#include "impress/ImpressStage.hpp"
#include "impress/SentencePrinter.hpp"
#include "impress/TwoMonitorDisplay.hpp"

#include "Engine/VarnelModel.hpp"
#include "Handoff/PresentationSession.hpp"
#include "Platform/Gui/GuiApplications.hpp"
#include "Platform/Office/Impress/ImpressPresenter.hpp"
#include "Platform/Permissions/ProductPermissions.hpp"
#include "Platform/Platform.hpp"
#include "Platform/X11/X11Applications.hpp"
#include "support/FakeKeyValueStore.hpp"
#include "support/LoopbackSocket.hpp"
#include "support/OSCBytes.hpp"
#include "support/RunTask.hpp"
#include "support/ScriptFolder.hpp"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QScopeGuard>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Kind = PresenterRequest::Kind;
using namespace std::chrono_literals;

ImpressStage* stage = nullptr;

// Long enough for an office on a loaded machine; each wait ends as soon as its event comes.
constexpr auto officeDeadline = 60s;

// Waits for `what` to hold; on timeout says what it waited for and what it saw last.
::testing::AssertionResult eventually(const std::string& what, const std::function<bool()>& condition,
                                      const std::function<std::string()>& seen,
                                      std::chrono::milliseconds deadline = officeDeadline) {
    if (waitUntil(condition, deadline))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << deadline.count() / 1000 << " s for " << what << "; saw "
                                         << seen();
}

std::string officeState() {
    return QJsonDocument(stage->state()).toJson(QJsonDocument::Compact).toStdString();
}

class StageEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        if (ImpressStage::missing())
            return;
        m_stage = std::make_unique<ImpressStage>();
        if (m_stage->prepare())
            stage = m_stage.get();
    }
    void TearDown() override {
        stage = nullptr;
        m_stage.reset();
    }

private:
    std::unique_ptr<ImpressStage> m_stage;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new StageEnvironment);

PresenterRequest request(Kind kind, qint32 slide = 0, QString path = {}) {
    return {.kind = kind, .slide = slide, .path = std::move(path)};
}

class Impress : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = ImpressStage::missing())
            GTEST_SKIP() << "Real-Impress tests skipped: " << why->toStdString();
        ASSERT_NE(stage, nullptr) << "the stage could not be prepared";
        presenter = std::make_unique<ImpressPresenter>(ImpressPresenter::Options{
            .pipeName = stage->pipeName(),
            .python = QStringLiteral("/usr/bin/python3"),
            .soffice = QStringLiteral("/usr/bin/soffice"),
            .sofficeArguments = stage->profileArguments(),
            .timeout = 30s,
        });
    }

    std::optional<QString> perform(Kind kind, qint32 slide = 0, QString path = {}) {
        return presenter->performNow(request(kind, slide, std::move(path)));
    }

    // Waits until the deck's state meets `condition`.
    static ::testing::AssertionResult deckOnce(const QString& name, const std::string& what,
                                               const std::function<bool(const QJsonObject&)>& condition) {
        return eventually(
            name.toStdString() + ' ' + what, [&] { return condition(stage->document(name)); }, officeState);
    }

    // Waits until the office accepts our pipe: the first cue asks a running office once to accept.
    ::testing::AssertionResult accepting() {
        std::optional<QString> refusal;
        return eventually(
            "the office to take a probe over our pipe",
            [&] { return !(refusal = perform(Kind::stoppedProbe)).has_value(); },
            [&] { return refusal.value_or(QString()).toStdString(); });
    }

    // Waits until a freshly started office takes a second start's request on its single-instance pipe.
    static ::testing::AssertionResult listensForSecondStarts() {
        return eventually(
            "the office to listen for a second start", [] { return stage->officeListensForSecondStarts(); },
            [] { return std::string("no single-instance pipe"); });
    }

    static int showSlide(const QJsonObject& deck) { return deck.value(QStringLiteral("showSlide")).toInt(); }
    static bool presenting(const QJsonObject& deck) { return deck.value(QStringLiteral("presenting")).toBool(); }

    static ::testing::AssertionResult showsSlide(const QString& name, int slide) {
        return deckOnce(name, "to show slide " + std::to_string(slide), [slide](const QJsonObject& deck) {
            return presenting(deck) && showSlide(deck) == slide;
        });
    }

    static ::testing::AssertionResult notPresenting(const QString& name) {
        return deckOnce(name, "to end its show", [](const QJsonObject& deck) { return !presenting(deck); });
    }

    std::unique_ptr<ImpressPresenter> presenter;
};

const QString notOpen = QStringLiteral("Open an Impress presentation first.");

QString missingDeck() {
    return QStringLiteral("/tmp/quorvel-no-such-deck-%1.odp").arg(::getpid());
}

TEST_F(Impress, NoCueStartsLibreOfficeButStartSpecificPresentation) {
    ASSERT_TRUE(stage->officeProcesses().isEmpty());
    for (const Kind kind : {Kind::playingProbe, Kind::stoppedProbe, Kind::start, Kind::next, Kind::stopAndWait})
        EXPECT_EQ(perform(kind), notOpen);
    EXPECT_EQ(perform(Kind::goToSlide, 2), notOpen);
    EXPECT_EQ(presenter->controlStateNow(), Presenter::ControlState::notRunning);
    EXPECT_TRUE(stage->officeProcesses().isEmpty());
    EXPECT_EQ(perform(Kind::openAndStart, 0, missingDeck()),
              QStringLiteral("The selected presentation is unavailable. Choose it again in the mapping editor."));
    EXPECT_TRUE(stage->officeProcesses().isEmpty());

    // Without LibreOffice, the Start that would start it says what is missing.
    ImpressPresenter withoutOffice({.pipeName = stage->pipeName(),
                                    .python = QStringLiteral("/usr/bin/python3"),
                                    .soffice = QStringLiteral("/nonexistent/soffice"),
                                    .sofficeArguments = stage->profileArguments(),
                                    .timeout = 30s});
    EXPECT_EQ(withoutOffice.performNow(request(Kind::openAndStart, 0, stage->deck(QStringLiteral("deck.odp")))),
              QStringLiteral("LibreOffice Impress is not installed (the libreoffice-impress package)."));
}

TEST_F(Impress, APipeThatIsNotTheUsersOwnIsRefusedUnopened) {
    // A plain file where the socket should be, and (as root) a listening socket of another user that never answers.
    const QString filePipe = QStringLiteral("quorvel-squat-file-%1").arg(::getpid());
    const QString filePath = QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(::getuid()).arg(filePipe);
    QFile squat(filePath);
    ASSERT_TRUE(squat.open(QIODevice::WriteOnly));
    squat.close();
    std::vector<std::pair<QString, QString>> squatted{{filePipe, filePath}};

    const QString socketPipe = QStringLiteral("quorvel-squat-socket-%1").arg(::getpid());
    const QString socketPath = QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(::getuid()).arg(socketPipe);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.toUtf8().constData(), sizeof address.sun_path - 1);
    if (::getuid() == 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener, 4) == 0 && ::chown(address.sun_path, 65534, 65534) == 0)
        squatted.emplace_back(socketPipe, socketPath);

    for (const auto& [pipe, path] : squatted) {
        ImpressPresenter::Options options;
        options.pipeName = pipe;
        ImpressPresenter squattedPresenter(options);
        const auto started = std::chrono::steady_clock::now();
        const auto answer = squattedPresenter.performNow(request(Kind::next));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << path.toStdString();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, QStringLiteral("The Impress control pipe %1 does not belong to you, so Quorvel did not "
                                          "connect to it.")
                               .arg(path));
    }
    ::close(listener);
    QFile::remove(filePath);
    QFile::remove(socketPath);
}

TEST_F(Impress, AnImpressOpenedWithoutAcceptorTakesEveryCueOverItsOwnPipe) {
    // The first cue asks the running office once to accept, over our pipe.
    ASSERT_TRUE(stage->openDeck(stage->deck(QStringLiteral("deck.odp")), *presenter));
    struct stat info {};
    ASSERT_EQ(::lstat(stage->socketPath().toUtf8().constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(info.st_mode & 0022, 0u) << "nobody else may write to the pipe";

    // Not presenting: Go to Slide moves the editor, and Start presents from there.
    EXPECT_EQ(perform(Kind::goToSlide, 2), std::nullopt);
    EXPECT_EQ(stage->document(QStringLiteral("deck.odp")).value(QStringLiteral("editorSlide")).toInt(), 2);
    EXPECT_EQ(perform(Kind::playingProbe), Presenter::notPresenting);
    EXPECT_EQ(perform(Kind::start), std::nullopt);
    EXPECT_TRUE(showsSlide(QStringLiteral("deck.odp"), 2));
    EXPECT_EQ(perform(Kind::playingProbe), std::nullopt);
    EXPECT_EQ(perform(Kind::stoppedProbe), Presenter::stillPresenting);

    // Next as a clicker does it: slide 3, its two effects, then slide 5 past the hidden slide 4.
    for (const int expected : {3, 3, 3, 5}) {
        EXPECT_EQ(perform(Kind::next), std::nullopt);
        EXPECT_TRUE(showsSlide(QStringLiteral("deck.odp"), expected));
    }
    EXPECT_EQ(perform(Kind::previous), std::nullopt);
    EXPECT_TRUE(showsSlide(QStringLiteral("deck.odp"), 3));

    EXPECT_EQ(perform(Kind::goToSlide, 4), QStringLiteral("Slide 4 is hidden in this presentation."));
    EXPECT_EQ(perform(Kind::goToSlide, 7), QStringLiteral("Slide 7 is out of range for this presentation (1\u20136)."));
    EXPECT_EQ(perform(Kind::goToSlide, 6), std::nullopt);
    EXPECT_TRUE(showsSlide(QStringLiteral("deck.odp"), 6));

    // Past the last slide Next ends the show, as a clicker does there.
    EXPECT_EQ(perform(Kind::next), std::nullopt);
    EXPECT_TRUE(notPresenting(QStringLiteral("deck.odp")));
    EXPECT_EQ(perform(Kind::stop), QStringLiteral("No slide show was running in Impress, so there was nothing to stop."));

    // Through the queue, as the cue engine calls it: Stop ends the show and says so only once it has ended.
    EXPECT_EQ(perform(Kind::start), std::nullopt);
    EXPECT_TRUE(showsSlide(QStringLiteral("deck.odp"), 2));
    EXPECT_EQ(runTask(presenter->perform(request(Kind::stopAndWait)), {.timeout = officeDeadline}), std::nullopt);
    EXPECT_FALSE(presenting(stage->document(QStringLiteral("deck.odp")))) << officeState();
    EXPECT_EQ(perform(Kind::stoppedProbe), std::nullopt);
    EXPECT_EQ(presenter->controlStateNow(), Presenter::ControlState::connected);

    for (const qint64 pid : stage->officeProcesses())
        EXPECT_FALSE(ImpressStage::anyTcpListener(pid)) << "soffice.bin " << pid << " listens on TCP";
}

TEST_F(Impress, StartSpecificPresentationReusesAnOpenDeckLoadsAClosedOneAndRefusesAMissingOne) {
    const QString deck = stage->deck(QStringLiteral("deck.odp"));
    ASSERT_EQ(perform(Kind::goToSlide, 5), std::nullopt);
    EXPECT_EQ(perform(Kind::openAndStart, 0, deck), std::nullopt);
    EXPECT_TRUE(showsSlide(QStringLiteral("deck.odp"), 1));
    int open = 0;
    for (const auto& entry : stage->state())
        open += entry.toObject().value(QStringLiteral("url")).toString().endsWith(QStringLiteral("/deck.odp"));
    EXPECT_EQ(open, 1);

    // Another deck, closed: the running show ends and the new one is loaded and presented from its first slide.
    const QString other = stage->deck(QStringLiteral("other.odp"));
    EXPECT_EQ(perform(Kind::openAndStart, 0, other), std::nullopt);
    EXPECT_TRUE(showsSlide(QStringLiteral("other.odp"), 1));
    EXPECT_FALSE(presenting(stage->document(QStringLiteral("deck.odp")))) << officeState();
    // The front presentation is the one presenting, and Next goes to it.
    EXPECT_EQ(perform(Kind::next), std::nullopt);
    EXPECT_TRUE(showsSlide(QStringLiteral("other.odp"), 2));

    EXPECT_EQ(perform(Kind::openAndStart, 0, missingDeck()),
              QStringLiteral("The selected presentation is unavailable. Choose it again in the mapping editor."));
    EXPECT_EQ(perform(Kind::stop), std::nullopt);
    EXPECT_TRUE(notPresenting(QStringLiteral("other.odp")));
}

// A large deck opened by Start Specific Presentation is presented once the office has it on screen, and a burst of
// Next cues is carried out step by step: none is lost while a slide comes in or its last effect ends, none runs ahead
// of the show, and the show ends where the steps lead.
TEST_F(Impress, ALargeClosedDeckIsPresentedAndABurstOfNextsEndsWhereItsStepsLead) {
    const QString name = QStringLiteral("large.odp");
    const QString large = stage->deck(name, 300);
    stage->closeDocuments();
    ASSERT_EQ(perform(Kind::openAndStart, 0, large), std::nullopt);
    ASSERT_TRUE(showsSlide(name, 1));

    // Slide 2, slide 3 and its two effects, then slide 5 past the hidden slide 4: from there each Next is a slide.
    constexpr int burst = 40;
    std::vector<QCoro::Task<std::optional<QString>>> cues;
    for (int i = 0; i < burst; ++i)
        cues.push_back(presenter->perform(request(Kind::next)));
    for (int i = 0; i < burst; ++i)
        EXPECT_EQ(runTask(std::move(cues[i]), {.timeout = officeDeadline}), std::nullopt) << "Next " << i + 1;
    EXPECT_TRUE(showsSlide(name, burst));
    EXPECT_EQ(perform(Kind::stop), std::nullopt);
    EXPECT_TRUE(notPresenting(name));
}

// A deck opened by Start Specific Presentation while only the Start Center is up is presented with one start that the
// audience sees: its show neither ends nor starts again during the cue, and the show itself tells its first slide came in.
class ImpressClosedDeck : public Impress, public ::testing::WithParamInterface<int> {};

TEST_P(ImpressClosedDeck, IsPresentedWithOneStartWhoseFirstSlideComesIn) {
    const QString name = QStringLiteral("closed-%1.odp").arg(GetParam());
    const QString deck = stage->deck(name, GetParam());
    // The watcher needs an office to connect to: one that runs with only its Start Center.
    if (stage->officeProcesses().isEmpty()) {
        ASSERT_EQ(perform(Kind::openAndStart, 0, stage->deck(QStringLiteral("before-closed.odp"))), std::nullopt);
    }
    stage->closeDocuments();
    const auto watcher = stage->watchShows(name);
    ASSERT_NE(watcher, nullptr) << "the show watcher did not start";
    ASSERT_EQ(perform(Kind::openAndStart, 0, deck), std::nullopt);
    const QJsonObject shows = ImpressStage::shows(*watcher);
    EXPECT_EQ(shows.value(QStringLiteral("starts")).toInt(), 1) << QJsonDocument(shows).toJson().toStdString();
    EXPECT_EQ(shows.value(QStringLiteral("ends")).toInt(), 0) << QJsonDocument(shows).toJson().toStdString();
    const QJsonArray heard = shows.value(QStringLiteral("heard")).toArray();
    EXPECT_TRUE(heard.contains(QStringLiteral("animationsEnded")) || heard.contains(QStringLiteral("begin")))
        << QJsonDocument(shows).toJson().toStdString();
    EXPECT_TRUE(showsSlide(name, 1));
    EXPECT_EQ(perform(Kind::next), std::nullopt);
    EXPECT_TRUE(showsSlide(name, 2));
    EXPECT_EQ(perform(Kind::stop), std::nullopt);
    EXPECT_TRUE(notPresenting(name));
}

INSTANTIATE_TEST_SUITE_P(SmallAndLarge, ImpressClosedDeck, ::testing::Values(6, 300));

TEST_F(Impress, APasswordProtectedDeckIsRefusedAtOnceWithoutADialog) {
    const QString locked = stage->protectedDeck(QStringLiteral("locked.odp"));
    ASSERT_TRUE(QFileInfo::exists(locked));
    EXPECT_EQ(perform(Kind::openAndStart, 0, locked),
              QStringLiteral("The selected presentation is protected by a password. Open it in Impress with its "
                             "password first, then send the cue again."));
    // No password dialog waits in the office: it answers the next cue, and the deck is not open.
    EXPECT_EQ(perform(Kind::stoppedProbe), std::nullopt);
    EXPECT_TRUE(stage->document(QStringLiteral("locked.odp")).isEmpty()) << officeState();
}

TEST_F(Impress, AHelperThatDiesIsReplacedAndClosedDocumentsAreRefused) {
    ASSERT_EQ(perform(Kind::stoppedProbe), std::nullopt);
    const qint64 first = presenter->helperProcessId();
    ASSERT_GT(first, 0);
    ::kill(pid_t(first), SIGKILL);
    EXPECT_TRUE(eventually(
        "the killed helper to be noticed", [&] { return presenter->helperProcessId() == 0; },
        [&] { return std::to_string(presenter->helperProcessId()); }));
    EXPECT_EQ(perform(Kind::stoppedProbe), std::nullopt);
    EXPECT_NE(presenter->helperProcessId(), first);

    stage->closeDocuments();
    EXPECT_TRUE(eventually(
        "every document to close", [&] { return stage->state().isEmpty(); }, officeState));
    EXPECT_EQ(perform(Kind::next), notOpen);
    EXPECT_EQ(perform(Kind::goToSlide, 2), notOpen);
}

TEST_F(Impress, ASocketLeftByAnOfficeThatWasKilledDoesNotHoldUpTheNextOne) {
    const QString deck = stage->deck(QStringLiteral("deck.odp"));
    stage->quitOffice();
    ASSERT_TRUE(stage->startOffice(deck));
    ASSERT_TRUE(accepting());
    for (const qint64 pid : stage->officeProcesses())
        ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(eventually(
        "the killed office to go", [&] { return stage->officeProcesses().isEmpty(); },
        [&] { return std::to_string(stage->officeProcesses().size()) + " soffice.bin"; }));
    ASSERT_TRUE(QFileInfo::exists(stage->socketPath())) << "the killed office's socket stays";
    EXPECT_EQ(perform(Kind::next),
              QStringLiteral("LibreOffice Impress quit, so there is no presentation to act on. Open it in Impress again."));

    // Started again as a user starts it: the stale socket answers nobody, so the new office is asked to accept.
    ASSERT_TRUE(stage->startOffice(deck));
    EXPECT_TRUE(accepting());
}

// LibreOffice takes a second start's request (ours to add the acceptor) only once it has finished starting, which on a
// loaded machine takes long. Until then each cue says it is still starting, never that it refuses; one that never
// takes the request is refused, and says how to mend it.
TEST_F(Impress, AnOfficeStillStartingIsToldFromOneThatDoesNotAccept) {
    const QString name = QStringLiteral("deck.odp");
    const QString deck = stage->deck(name);
    stage->quitOffice();
    ASSERT_TRUE(stage->startOffice(deck));
    ASSERT_TRUE(listensForSecondStarts());
    // Held where a slow start holds it: the request waits on its pipe.
    const QList<qint64> office = stage->officeProcesses();
    const auto signalOffice = [&](int signal) {
        for (const qint64 pid : office)
            ::kill(pid_t(pid), signal);
    };
    signalOffice(SIGSTOP);
    auto resume = qScopeGuard([&] { signalOffice(SIGCONT); });
    const QString starting = QStringLiteral(
        "LibreOffice is still starting, so it did not take the cue. Send it again once LibreOffice has opened.");
    EXPECT_EQ(perform(Kind::stoppedProbe), starting);
    EXPECT_EQ(perform(Kind::next), starting);
    resume.dismiss();
    signalOffice(SIGCONT);
    EXPECT_TRUE(accepting());
    EXPECT_TRUE(deckOnce(name, "to be open", [](const QJsonObject& d) { return !d.isEmpty(); }));

    // A second start that cannot hand its request to the office, as where the office runs out of reach.
    stage->quitOffice();
    ASSERT_TRUE(stage->startOffice(deck));
    ASSERT_TRUE(listensForSecondStarts());
    ScriptFolder folder;
    const QString unreachable = folder.script(QStringLiteral("soffice"), "exit 1");
    ImpressPresenter outOfReach({.pipeName = stage->pipeName(),
                                 .python = QStringLiteral("/usr/bin/python3"),
                                 .soffice = unreachable,
                                 .sofficeArguments = stage->profileArguments(),
                                 .timeout = 30s});
    const QString refused = QStringLiteral("LibreOffice is running but does not accept Quorvel. Turn on Impress "
                                           "control in Quorvel's Settings, then restart LibreOffice.");
    for (const Kind kind : {Kind::stoppedProbe, Kind::next})
        EXPECT_EQ(outOfReach.performNow(request(kind)), refused);
    stage->quitOffice();
}

// Two monitors: the slide show fills one, the Presenter Console (under the editor's title) the other, and neither is
// the editor that a handoff hides and shows again.
TEST_F(Impress, OnTwoMonitorsTheSlideShowAndThePresenterConsoleAreImpressButNotItsEditor) {
    if (const auto why = TwoMonitorDisplay::missing())
        GTEST_SKIP() << "Two-monitor test skipped: " << why->toStdString();
    stage->quitOffice();
    TwoMonitorDisplay monitors;
    ASSERT_TRUE(monitors.start()) << monitors.error().toStdString();
    // The office and the helper this test starts both take the display from the environment.
    const QByteArray suiteDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", monitors.name());
    const auto restore = qScopeGuard([&] {
        presenter.reset();
        stage->quitOffice();
        qputenv("DISPLAY", suiteDisplay);
    });
    // Closed, so that Start Specific Presentation starts the office and presents once the deck is ready: the
    // Presenter Console comes only for a show started after the office has finished opening the deck.
    ASSERT_EQ(perform(Kind::openAndStart, 0, stage->deck(QStringLiteral("deck.odp"))), std::nullopt);
    const pid_t office = pid_t(stage->officeProcesses().value(0));
    const X11Desktop desktop(monitors.name());
    const auto officeWindows = [&] {
        auto clients = desktop.clients().value_or(std::vector<X11Desktop::Client>{});
        std::erase_if(clients, [&](const X11Desktop::Client& c) { return c.pid != office; });
        return clients;
    };
    const auto windowsSeen = [&] {
        std::string seen = std::to_string(officeWindows().size()) + " office windows:";
        for (const auto& client : officeWindows())
            seen += ' ' + std::to_string(client.window) + (client.iconic ? " (iconic)" : "");
        return seen + "; " + officeState();
    };
    // A manager marks a window iconic before it unmaps it, and a map sent in between is lost to it: showing again is
    // asked once the iconified window is really unmapped, as a later cue would find it.
    const auto iconifiedUnmapped = [&] {
        xcb_connection_t* connection = xcb_connect(monitors.name().constData(), nullptr);
        const auto closing = qScopeGuard([&] { xcb_disconnect(connection); });
        if (xcb_connection_has_error(connection))
            return false;
        bool any = false;
        for (const auto& client : officeWindows()) {
            if (!client.iconic)
                continue;
            any = true;
            const auto cookie = xcb_get_window_attributes(connection, client.window);
            auto* reply = xcb_get_window_attributes_reply(connection, cookie, nullptr);
            const bool unmapped = reply && reply->map_state == XCB_MAP_STATE_UNMAPPED;
            std::free(reply);
            if (!unmapped)
                return false;
        }
        return any;
    };
    X11Applications applications(monitors.name());
    const auto impress = [&] {
        const auto running = applications.running(presenterApplicationID);
        return running.size() == 1 ? running.front() : nullptr;
    };
    ASSERT_TRUE(eventually(
        "the editor, the show and the console", [&] { return officeWindows().size() == 3; }, windowsSeen));
    // Whichever of them is in front, Impress is.
    const auto front = applications.frontmost();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->processIdentifier(), office);
    EXPECT_EQ(front->desktopEntryId(), presenterApplicationID);
    EXPECT_TRUE(impress()->isActive());
    const auto withPid = applications.withPid(office);
    ASSERT_NE(withPid, nullptr);
    EXPECT_EQ(withPid->desktopEntryId(), presenterApplicationID);

    // Hiding Impress iconifies its editor alone: the show and the console stay where the audience and the speaker
    // see them. Showing it again restores the editor.
    const auto target = impress();
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(target->isMinimized());
    ASSERT_TRUE(applications.hide(target));
    ASSERT_TRUE(eventually(
        "the editor to be iconified", [&] { return target->isMinimized() && iconifiedUnmapped(); }, windowsSeen));
    int iconic = 0;
    for (const auto& window : officeWindows())
        iconic += window.iconic;
    EXPECT_EQ(iconic, 1);
    EXPECT_EQ(officeWindows().size(), 3u);
    ASSERT_TRUE(applications.unhide(target));
    EXPECT_TRUE(eventually(
        "the editor to be shown again", [&] { return !target->isMinimized(); }, windowsSeen));

    // Once the show ends its two windows go with it, and what is left is the editor, hidden and shown as before.
    EXPECT_EQ(perform(Kind::stopAndWait), std::nullopt);
    ASSERT_TRUE(eventually(
        "the show and the console to close", [&] { return officeWindows().size() == 1; }, windowsSeen));
    ASSERT_TRUE(applications.hide(target));
    EXPECT_TRUE(eventually(
        "the editor alone to be iconified", [&] { return target->isMinimized() && iconifiedUnmapped(); }, windowsSeen));
    ASSERT_TRUE(applications.unhide(target));
    EXPECT_TRUE(eventually(
        "the editor alone to be shown again", [&] { return !target->isMinimized(); }, windowsSeen));
}

TEST_F(Impress, TurningControlOnMakesEveryLaterStartAccept) {
    stage->quitOffice();
    EXPECT_FALSE(presenter->isRunning());
    EXPECT_EQ(presenter->controlStateNow(), Presenter::ControlState::notRunning);
    EXPECT_FALSE(presenter->acceptsAtStart());
    ASSERT_FALSE(presenter->turnOnControlNow().has_value());
    // Closed, it says so, and that its next start accepts.
    EXPECT_EQ(presenter->controlStateNow(), Presenter::ControlState::acceptsAtStart);
    EXPECT_TRUE(presenter->acceptsAtStart());
    QFile settings(stage->profileFolder() + QStringLiteral("/user/registrymodifications.xcu"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("ooSetupConnectionURL"));

    // Started as a user starts it, and never asked by us: it accepts on the pipe by itself.
    ASSERT_TRUE(stage->startOffice(stage->deck(QStringLiteral("deck.odp"))));
    EXPECT_TRUE(presenter->isRunning());
    EXPECT_TRUE(eventually(
        "the office's own acceptor socket", [&] { return QFileInfo::exists(stage->socketPath()); },
        [&] { return stage->socketPath().toStdString() + " missing"; }));
    Presenter::ControlState state{};
    EXPECT_TRUE(eventually(
        "Impress control to read Connected",
        [&] { return (state = presenter->controlStateNow()) == Presenter::ControlState::connected; },
        [&] { return std::to_string(int(state)); }));
    stage->quitOffice();
}

// Another profile's LibreOffice (the stage's) is not the user's: Settings tells the user's own is closed from the
// process table and its profile, at once and without starting the helper (python3-uno) to ask.
TEST_F(Impress, TheStatusOfTheUsersClosedOfficeIsToldWithoutTheHelperWhileAnotherProfilesRuns) {
    ASSERT_TRUE(stage->startOffice(stage->deck(QStringLiteral("deck.odp"))));
    ProductPermissions permissions(std::nullopt);
    permissions.refresh();
    EXPECT_TRUE(eventually(
        "the Impress status probe to answer",
        [&] { return !permissions.isChecking(ProductPermissions::Target::keynote); },
        [] { return std::string("still checking"); }));
    EXPECT_EQ(permissions.statuses().at(ProductPermissions::Target::keynote),
              ProductPermissions::Status::appNotRunning());
    EXPECT_EQ(ImpressPresenter::shared().helperProcessId(), 0);
    stage->quitOffice();
}

// The first-launch mappings as a show sends them: a datagram on the receiver's port, the cue through the engine to
// the deck, and the cue's record.
TEST_F(Impress, TheFirstLaunchMappingsDriveTheDeckFromDatagramToCompletedRecord) {
    const QString name = QStringLiteral("deck.odp");
    ASSERT_TRUE(stage->openDeck(stage->deck(name), *presenter));
    // Whether Impress runs is asked of the desktop's windows, as the program asks; this suite's desktop is an X server.
    GuiApplications workspace(QGuiApplication::platformName() == QLatin1String("xcb")
                                  ? std::make_unique<X11Applications>(qgetenv("DISPLAY"))
                                  : nullptr);
    Applications& suiteApplications = platform().applications();
    platform().setApplications(workspace);
    const auto restoreApplications = qScopeGuard([&] { platform().setApplications(suiteApplications); });

    // No ZEDI here: its side of the handoff answers as a verified return would.
    VarnelModel::Collaborators collaborators;
    collaborators.presenter = std::shared_ptr<Presenter>(presenter.get(), [](Presenter*) {});
    collaborators.presentation =
        std::make_shared<PresentationSession>([](bool, LogFunction) -> QCoro::Task<void> { co_return; });
    collaborators.preferredHandoff = [](PresentationDriver, TransitionMask&, DisplayHandoff::Configuration,
                                        LogFunction) -> QCoro::Task<DisplayHandoff::Result> {
        co_return DisplayHandoff::Result::completed();
    };
    collaborators.hasExternalDisplay = []() -> QCoro::Task<bool> { co_return false; };
    collaborators.restoreZEDI = [](bool, std::shared_ptr<TransitionTiming>, LogFunction) -> QCoro::Task<bool> {
        co_return true;
    };
    collaborators.observeDisplay = [](std::shared_ptr<TransitionTiming>, CancellationToken) -> QCoro::Task<void> {
        co_return;
    };
    FakeKeyValueStore defaults;
    VarnelModel model(defaults, std::move(collaborators));
    auto settings = model.settings();
    settings.port = LoopbackSocket::freePort();
    model.save(settings);
    model.start();
    ASSERT_EQ(model.listener(), VarnelModel::Listener::listening);
    const auto stopReceiver = qScopeGuard([&] {
        model.stop();
        waitUntil([&] { return model.listener() == VarnelModel::Listener::stopped && !model.isActionBusy(); }, 10s);
    });

    LoopbackSocket sender;
    const auto cue = [&](const QByteArray& datagram) {
        const auto before = model.cues().size();
        EXPECT_TRUE(sender.send(datagram, settings.port));
        EXPECT_TRUE(waitUntil(
            [&] {
                return model.cues().size() > before && model.cues().front().status != CueActivity::Status::received &&
                       model.cues().front().status != CueActivity::Status::running;
            },
            officeDeadline));
        return model.cues().isEmpty() ? CueActivity() : model.cues().front();
    };
    const auto completed = [](const CueActivity& record) {
        return record.status == CueActivity::Status::completed ? QString()
                                                               : record.detail.value_or(QStringLiteral("?"));
    };

    EXPECT_EQ(completed(cue(OSCBytes::message("/keynote/start"))), QString());
    EXPECT_TRUE(showsSlide(name, 1));
    EXPECT_EQ(completed(cue(OSCBytes::message("/keynote/next"))), QString());
    EXPECT_TRUE(showsSlide(name, 2));
    EXPECT_EQ(completed(cue(OSCBytes::message("/keynote/goto", ",i", OSCBytes::i32(5)))), QString());
    EXPECT_TRUE(showsSlide(name, 5));
    EXPECT_EQ(completed(cue(OSCBytes::message("/keynote/previous"))), QString());
    EXPECT_TRUE(showsSlide(name, 3));

    const CueActivity hidden = cue(OSCBytes::message("/keynote/goto", ",i", OSCBytes::i32(4)));
    EXPECT_EQ(hidden.status, CueActivity::Status::failed);
    EXPECT_EQ(hidden.detail, QStringLiteral("Slide 4 is hidden in this presentation."));

    EXPECT_EQ(completed(cue(OSCBytes::message("/keynote/stop"))), QString());
    EXPECT_TRUE(notPresenting(name));
    stage->quitOffice();
}

// A deck deleted from disk during its show: the office still holds it, and each step says done only once the show
// moved as asked (slide 4 is hidden, so Previous from 5 comes to 3).
TEST_F(Impress, ADeckDeletedDuringItsShowMovesAsEachStepSays) {
    const QString name = QStringLiteral("gone.odp");
    const QString path = stage->deck(name);
    ASSERT_TRUE(stage->openDeck(path, *presenter));
    EXPECT_EQ(perform(Kind::start), std::nullopt);
    ASSERT_TRUE(showsSlide(name, 1));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(perform(Kind::next), std::nullopt);
    EXPECT_TRUE(showsSlide(name, 2));
    EXPECT_EQ(perform(Kind::goToSlide, 5), std::nullopt);
    EXPECT_TRUE(showsSlide(name, 5));
    EXPECT_EQ(perform(Kind::previous), std::nullopt);
    EXPECT_TRUE(showsSlide(name, 3));
    stage->quitOffice();
}

} // namespace
