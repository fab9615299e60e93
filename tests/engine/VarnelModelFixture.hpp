#pragma once

#include "Engine/VarnelModel.hpp"
#include "Runtime/Completion.hpp"

#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"
#include "support/ScriptedAnswers.hpp"

#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// Fakes for every collaborator of the model. Each records its call in `calls`, in order, so a test can check which
// paths ran and in what sequence.
struct FakeCollaborators {
    QStringList calls;

    // Scripted answers, taken front first; an empty queue answers success (none, true, completed).
    std::deque<std::optional<QString>> commandResults;
    std::deque<std::optional<QString>> visualResults;
    DisplayHandoff::Result handoffResult = DisplayHandoff::Result::completed();
    bool externalDisplay = false;
    bool zediVerified = true;
    bool keynoteRunning = true;

    // While set, commands wait until the test releases them one by one.
    bool holdCommands = false;
    std::deque<Completion<std::optional<QString>>> heldCommands;

    std::shared_ptr<class FakeSession> session;
    std::shared_ptr<class FakeMask> mask;

    // "run " and what the request asks: a child process's command line, "presenter <kind> <slide> <path>" or
    // "spotify <kind> <uri>".
    static QString describe(const ActionRequest& request) {
        if (const auto* command = std::get_if<Command>(&request))
            return QStringLiteral("run ") + command->executable + QLatin1Char(' ') +
                   command->arguments.join(QLatin1Char(' '));
        if (const auto* spotify = std::get_if<SpotifyRequest>(&request))
            return QStringLiteral("run spotify %1 %2").arg(int(spotify->kind)).arg(spotify->uri);
        const auto& presenter = std::get<PresenterRequest>(request);
        static const char* const kinds[] = {"start",     "next",         "previous",     "stop",        "stopAndWait",
                                            "goToSlide", "playingProbe", "stoppedProbe", "openAndStart"};
        return QStringLiteral("run presenter %1 %2 %3")
            .arg(QLatin1StringView(kinds[int(presenter.kind)]))
            .arg(presenter.slide)
            .arg(presenter.path);
    }

    // Releases the oldest held command with the given result.
    void release(std::optional<QString> result = std::nullopt) {
        ASSERT_FALSE(heldCommands.empty());
        auto held = heldCommands.front();
        heldCommands.pop_front();
        held.complete(std::move(result));
    }

    VarnelModel::Collaborators make();
};

class FakeSession final : public PresentationSession {
public:
    explicit FakeSession(QStringList& calls) : m_calls(calls) {}

    void open(const QString& owner) { setOwner(owner); }

    QCoro::Task<std::optional<QString>> start(PresentationDriver driver, bool captureOutput, bool switchPresentation,
                                              LogFunction) override {
        m_calls.append(QStringLiteral("session.start %1 capture=%2 switch=%3")
                           .arg(driver.bundleIdentifier)
                           .arg(captureOutput ? "true" : "false")
                           .arg(switchPresentation ? "true" : "false"));
        co_return startResult;
    }
    // Recorded only with a session open: without one, finishing does nothing.
    QCoro::Task<void> finish(QString reason, LogFunction log) override {
        if (owner())
            m_calls.append(QStringLiteral("session.finish ") + reason);
        co_await PresentationSession::finish(std::move(reason), std::move(log));
    }

    std::optional<QString> startResult;

private:
    QStringList& m_calls;
};

class FakeMask final : public TransitionMask {
public:
    explicit FakeMask(QStringList& calls) : m_calls(calls) {}
    void cancel(const QString& reason) override { m_calls.append(QStringLiteral("mask.cancel ") + reason); }

private:
    QStringList& m_calls;
};

inline VarnelModel::Collaborators FakeCollaborators::make() {
    session = std::make_shared<FakeSession>(calls);
    mask = std::make_shared<FakeMask>(calls);
    VarnelModel::Collaborators collaborators;
    collaborators.runBuiltIn = [this](ActionRequest request) -> QCoro::Task<std::optional<QString>> {
        calls.append(describe(request));
        if (holdCommands) {
            Completion<std::optional<QString>> held;
            heldCommands.push_back(held);
            co_return co_await held;
        }
        co_return takeFront(commandResults, std::optional<QString>());
    };
    collaborators.presentation = session;
    collaborators.presentationDriver = [this, run = collaborators.runBuiltIn](PresenterRequest request, bool probe) {
        calls.append(QStringLiteral("driver checkingActivePlayback=%1").arg(probe ? "true" : "false"));
        PresentationDriver driver;
        driver.bundleIdentifier = keynoteBundleIdentifier;
        driver.isRunning = [this] { return keynoteRunning; };
        driver.stop = [run, request] { return run(request); };
        driver.start = [run, request] { return run(request); };
        return driver;
    };
    collaborators.preferredHandoff = [this](PresentationDriver, TransitionMask& usedMask,
                                            DisplayHandoff::Configuration configuration,
                                            LogFunction) -> QCoro::Task<DisplayHandoff::Result> {
        calls.append(QStringLiteral("handoff phase=%1 lifetime=%2 settle=%3 sharedMask=%4")
                         .arg(caseName(configuration.maskPhase), caseName(configuration.maskLifetime))
                         .arg(configuration.settleMilliseconds)
                         .arg(&usedMask == mask.get() ? "true" : "false"));
        co_return handoffResult;
    };
    collaborators.hasExternalDisplay = [this]() -> QCoro::Task<bool> {
        calls.append(QStringLiteral("hasExternalDisplay"));
        co_return externalDisplay;
    };
    collaborators.restoreZEDI = [this](bool includeOutput, std::shared_ptr<TransitionTiming> timing,
                                       LogFunction log) -> QCoro::Task<bool> {
        calls.append(QStringLiteral("restoreZEDI includeOutput=%1").arg(includeOutput ? "true" : "false"));
        if (timing)
            timing->mark(QStringLiteral("ZEDI restore"));
        log(QStringLiteral("Return to ZEDI · fake return"));
        co_return zediVerified;
    };
    collaborators.observeDisplay = [this](std::shared_ptr<TransitionTiming> timing,
                                          CancellationToken token) -> QCoro::Task<void> {
        calls.append(QStringLiteral("observe.start"));
        timing->mark(QStringLiteral("observer sample"));
        Completion<> cancelled;
        auto registration = token.onCancel([cancelled] { cancelled.complete(); });
        co_await cancelled;
        calls.append(QStringLiteral("observe.end"));
    };
    collaborators.runVisualAction = [this](VisualAction action) -> QCoro::Task<std::optional<QString>> {
        calls.append(QStringLiteral("visual ") + action.name);
        co_return takeFront(visualResults, std::optional<QString>());
    };
    collaborators.transitionMask = mask;
    return collaborators;
}

// A model over the fake desktop's user defaults with every collaborator faked.
class ModelTest : public ::testing::Test {
protected:
    FakeDesktop desktop;
    FakeCollaborators fakes;
    std::unique_ptr<VarnelModel> model;

    // Lets held work finish, so no job's task is left suspended when the model goes.
    void TearDown() override {
        fakes.holdCommands = false;
        while (!fakes.heldCommands.empty())
            fakes.release();
        if (model)
            settle();
    }

    VarnelModel& makeModel() {
        model = std::make_unique<VarnelModel>(desktop.keyValueStore(), fakes.make());
        return *model;
    }

    // As earlier releases stored the document: its JSON bytes.
    void store(const QByteArray& bytes) { desktop.keyValueStore().setData(VarnelModel::settingsKey, bytes); }
    // As this program stores it: a JSON object of its fields.
    void store(const VarnelSettings& settings) {
        desktop.keyValueStore().setValue(VarnelModel::settingsKey, settings.toJsonObject());
    }

    QStringList logTexts() const {
        QStringList texts;
        for (const auto& entry : model->log())
            texts.prepend(entry.text); // oldest first reads better in expectations
        return texts;
    }

    // Runs the event loop until the action queue is idle and empty.
    void settle() {
        ASSERT_TRUE(waitUntil([this] { return !model->isActionBusy() && model->jobs().empty(); }));
        drainMainThread();
    }
};

// What the tests reach inside the model: the producers and the receiver that fill it are built elsewhere.
struct VarnelModelTestAccess {
    static void setListener(VarnelModel& model, VarnelModel::Listener listener) { model.setListener(listener); }
    static void setTable(VarnelModel& model, AddressTable<Mapping> table) { model.m_store.m_table = std::move(table); }
    // Appends a job at the back, as the OSC and sequence producers do, and starts the queue.
    static void enqueue(VarnelModel& model, VarnelModel::Job job) {
        model.m_jobs.push_back(std::move(job));
        model.runNext();
    }
    // Hands a Spotify cue to the fade controller, as cue dispatch does.
    static void submitSpotify(VarnelModel& model, const Mapping& mapping, const QString& label, bool fromOSC,
                              std::optional<QUuid> cueID) {
        model.submitSpotify(mapping, std::get<SpotifyRequest>(*mapping.request(std::nullopt, false)), label, fromOSC,
                            cueID);
    }
};
