/*
 * Checks the state behind the appearance setting, the receiver's icon and menu, and the startup
 * message about a show that was not all loaded. The appearance, icon-mapping and notice checks are
 * table driven: a struct holds the input and the expected result, and one parameterised body runs
 * per row. The icon and menu are also driven through a real VarnelModel, whose receiver opens
 * loopback ports, so those tests must let a stop finish before they change the port and start
 * again. A port held by another socket is what brings about the error state.
 */
#include "Pages/Overview/State/StartupNotice.hpp"
#include "Shell/State/QuickControlsState.hpp"
#include "Shell/State/ReceiverMenuIcon.hpp"
#include "ViewKit/State/ProductAppearance.hpp"
#include "ViewKit/State/ReceiverIconState.hpp"

#include "Engine/VarnelModel.hpp"
#include "support/FakeDesktop.hpp"
#include "support/LoopbackSocket.hpp"
#include "support/RunTask.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Listener = VarnelModel::Listener;

// ---- The appearance choice as stored ----

struct StoredAppearance {
    // Becomes the suffix of the generated test name, so it must be unique in its table and hold
    // only letters, digits or underscores.
    const char* name;
    // nullopt leaves the key unset. A QVariant rather than a string lets a row store a value that
    // is not text.
    std::optional<QVariant> stored;
    ProductAppearance expected;
};

class AppearanceFromDefaults : public ::testing::TestWithParam<StoredAppearance> {};

// Reading never fails: a missing key, an unknown word or a value of another type falls back to
// system. Matching is case sensitive, so "Dark" gives dark while "dark" gives system.
TEST_P(AppearanceFromDefaults, ReadsTheThreeRawValuesAndSystemForAnythingElse) {
    FakeDesktop desktop;
    if (GetParam().stored)
        desktop.keyValueStore().setValue(QString::fromLatin1(productAppearanceKey), *GetParam().stored);
    EXPECT_EQ(storedAppearance(desktop.keyValueStore()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, AppearanceFromDefaults,
    ::testing::Values(StoredAppearance{"absent", std::nullopt, ProductAppearance::system},
                      StoredAppearance{"system", QVariant(QStringLiteral("System")), ProductAppearance::system},
                      StoredAppearance{"dark", QVariant(QStringLiteral("Dark")), ProductAppearance::dark},
                      StoredAppearance{"light", QVariant(QStringLiteral("Light")), ProductAppearance::light},
                      StoredAppearance{"lowerCase", QVariant(QStringLiteral("dark")), ProductAppearance::system},
                      StoredAppearance{"other", QVariant(QStringLiteral("Sepia")), ProductAppearance::system},
                      StoredAppearance{"notText", QVariant(qint64(1)), ProductAppearance::system}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProductAppearance, StoresItsRawValueAndReadsItBack) {
    FakeDesktop desktop;
    for (ProductAppearance appearance : allProductAppearances) {
        // storeAppearance returns nullopt on success. The assertion stops the test on a failure,
        // because the next line dereferences the stored value without checking it.
        ASSERT_EQ(storeAppearance(desktop.keyValueStore(), appearance), std::nullopt);
        EXPECT_EQ(desktop.keyValueStore().value(QString::fromLatin1(productAppearanceKey))->toString(),
                  rawValue(appearance));
        EXPECT_EQ(storedAppearance(desktop.keyValueStore()), appearance);
        EXPECT_EQ(productAppearanceFromRawValue(rawValue(appearance)), appearance);
    }
    EXPECT_EQ(productAppearanceFromRawValue(QStringLiteral("")), std::nullopt);
}

// ---- The receiver's icon state ----

struct IconCase {
    const char* name;
    Listener listener;
    // nullopt means no error; a string means the receiver has failed, whatever the listener says.
    std::optional<QString> error;
    ReceiverIconState expected;
};

class IconStateFromReceiver : public ::testing::TestWithParam<IconCase> {};

// The error is considered before the listener: listening with the error "x" gives error, not
// running. Without an error only listening counts as running, so stopping already shows as
// stopped.
TEST_P(IconStateFromReceiver, AnErrorWinsThenListeningIsRunning) {
    EXPECT_EQ(receiverIconState(GetParam().listener, GetParam().error), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, IconStateFromReceiver,
    ::testing::Values(
        IconCase{"stopped", Listener::stopped, std::nullopt, ReceiverIconState::stopped},
        IconCase{"listening", Listener::listening, std::nullopt, ReceiverIconState::running},
        IconCase{"stopping", Listener::stopping, std::nullopt, ReceiverIconState::stopped},
        IconCase{"stoppedWithError", Listener::stopped, QStringLiteral("Bind failed."), ReceiverIconState::error},
        IconCase{"listeningWithError", Listener::listening, QStringLiteral("x"), ReceiverIconState::error}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiverIconState, RawValuesAreTheSpokenStatus) {
    EXPECT_EQ(rawValue(ReceiverIconState::stopped), QStringLiteral("Receiver stopped"));
    EXPECT_EQ(rawValue(ReceiverIconState::running), QStringLiteral("Receiver running"));
    EXPECT_EQ(rawValue(ReceiverIconState::error), QStringLiteral("Receiver error"));
    // The raw values must also parse back to their states, and the parse is exact: the lower-case
    // form below is refused.
    for (auto state : {ReceiverIconState::stopped, ReceiverIconState::running, ReceiverIconState::error})
        EXPECT_EQ(receiverIconStateFromRawValue(rawValue(state)), state);
    EXPECT_EQ(receiverIconStateFromRawValue(QStringLiteral("receiver running")), std::nullopt);
}

// A model over a fake desktop whose receiver really opens a loopback port.
class ShellModel : public ::testing::Test {
protected:
    // Starts each test with a stopped receiver and a port that was free a moment ago, so that a
    // plain start can succeed.
    void SetUp() override {
        VarnelModel::Collaborators collaborators;
        // Counts terminate requests in the fixture instead of acting on them. It has to be set
        // before the collaborators are moved into the model.
        collaborators.terminate = [this] { ++terminations; };
        model = std::make_unique<VarnelModel>(desktop.keyValueStore(), std::move(collaborators));
        usePort(LoopbackSocket::freePort());
    }
    // A test may end with the receiver still open. stop() can leave the listener in stopping, so
    // this waits for stopped before the fixture destroys the model.
    void TearDown() override {
        if (model->listener() != Listener::stopped) {
            model->stop();
            waitUntil([this] { return model->listener() == Listener::stopped; });
        }
    }
    // Edits a copy of the current settings and saves it whole, so the other settings keep their
    // values.
    void usePort(quint16 port) {
        auto settings = model->settings();
        settings.port = port;
        model->save(settings);
    }
    void stopAndWait() {
        model->stop();
        ASSERT_TRUE(waitUntil([this] { return model->listener() == Listener::stopped; }));
    }

    // Declared before the model so that it is destroyed after it; the model is built on this
    // desktop's key-value store.
    FakeDesktop desktop;
    std::unique_ptr<VarnelModel> model;
    int terminations = 0;
};

TEST_F(ShellModel, TheIconFollowsTheReceiverAndIgnoresUpdatesThatMapToTheSameState) {
    ReceiverMenuIcon icon(*model);
    // Must be attached before the first start, since the counts below are running totals: 1 after
    // the start, 2 after the stop, 3 after the failed start.
    QSignalSpy changes(&icon, &ReceiverMenuIcon::statusChanged);
    EXPECT_EQ(icon.status(), ReceiverIconState::stopped);
    EXPECT_EQ(icon.accessibleName(), QStringLiteral("Quorvel · Receiver stopped"));

    model->start();
    EXPECT_EQ(icon.status(), ReceiverIconState::running);
    // Both signals are sent by hand with nothing changed behind them. The icon still maps to
    // running, so the count stays at 1.
    emit model->listenerChanged();
    emit model->receiverErrorChanged();
    EXPECT_EQ(changes.size(), 1);

    model->stop();
    // Stopping shows stopped at once; the end of the stop maps to the same state.
    EXPECT_EQ(icon.status(), ReceiverIconState::stopped);
    ASSERT_TRUE(waitUntil([this] { return model->listener() == Listener::stopped; }));
    EXPECT_EQ(changes.size(), 2);

    // Keeps its port occupied while it is in scope, so the start below cannot bind and the model
    // reports an error.
    LoopbackSocket holder;
    usePort(holder.port());
    model->start();
    EXPECT_EQ(icon.status(), ReceiverIconState::error);
    EXPECT_EQ(icon.accessibleName(), QStringLiteral("Quorvel · Receiver error"));
    EXPECT_EQ(changes.size(), 3);
}

TEST_F(ShellModel, TheMenuLineAndButtonFollowEachReceiverState) {
    EXPECT_EQ(QuickControlsState::receiverLine(*model), QStringLiteral("Receiver · Stopped"));
    EXPECT_EQ(QuickControlsState::toggleTitle(*model), QStringLiteral("Start Receiver"));
    EXPECT_TRUE(QuickControlsState::isToggleEnabled(*model));

    QuickControlsState::toggleReceiver(*model);
    ASSERT_EQ(model->listener(), Listener::listening);
    EXPECT_EQ(QuickControlsState::receiverLine(*model), QStringLiteral("Receiver · Listening"));
    EXPECT_EQ(QuickControlsState::toggleTitle(*model), QStringLiteral("Stop Receiver"));

    // The same call now stops the receiver. While it is stopping, the button keeps its Stop title
    // but is disabled until the listener reaches stopped.
    QuickControlsState::toggleReceiver(*model);
    ASSERT_EQ(model->listener(), Listener::stopping);
    EXPECT_EQ(QuickControlsState::receiverLine(*model), QStringLiteral("Receiver · Stopping"));
    EXPECT_EQ(QuickControlsState::toggleTitle(*model), QStringLiteral("Stop Receiver"));
    EXPECT_FALSE(QuickControlsState::isToggleEnabled(*model));
    ASSERT_TRUE(waitUntil([this] { return model->listener() == Listener::stopped; }));

    LoopbackSocket holder;
    usePort(holder.port());
    model->start();
    // The error replaces the listener state in the line, yet the button offers an enabled Start,
    // so the user can try again.
    EXPECT_EQ(QuickControlsState::receiverLine(*model), QStringLiteral("Receiver · Error"));
    EXPECT_EQ(QuickControlsState::toggleTitle(*model), QStringLiteral("Start Receiver"));
    EXPECT_TRUE(QuickControlsState::isToggleEnabled(*model));
}

// ---- The message at the start when the stored show was not all loaded ----

using NotLoaded = SettingsStore::NotLoaded;

TEST(StartupNoticeText, IsNoneWhenEverythingWasLoaded) {
    EXPECT_EQ(StartupNotice::of({}), std::nullopt);
}

struct NoticeCase {
    const char* name;
    QList<NotLoaded> notLoaded;
    const char* text;
    const char* informativeText;
    const char* summary; // the Overview's attention row
    // GoogleTest finds this by argument-dependent lookup and prints the case name for a parameter
    // instead of its raw bytes.
    friend void PrintTo(const NoticeCase& value, std::ostream* out) { *out << value.name; }
};

class StartupNoticeText : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(StartupNoticeText, NamesWhatWhyWhereAndWhatNow) {
    const auto notice = StartupNotice::of(GetParam().notLoaded);
    // An assertion, not an expectation, because the lines below dereference the notice.
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, QStringLiteral("Show Not Loaded"));
    EXPECT_EQ(notice->text, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(notice->informativeText, QString::fromUtf8(GetParam().informativeText));
    EXPECT_EQ(notice->summary, QString::fromUtf8(GetParam().summary));
    // The informative text must open with the reasons alone; what was kept and what happens next
    // come after them.
    EXPECT_TRUE(notice->informativeText.startsWith(notice->reasons)) << notice->reasons.toStdString();
}

// Losing the whole show means running with default settings, while losing parts keeps the rest
// loaded but blocks saving. In TwoPartsLeftOut the two reasons are joined in order, the path both
// entries share is named once, and the two part names are joined with "and". NotARegularFile names
// no kept copy and says the file is left as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupNoticeText,
    ::testing::Values(
        NoticeCase{"OverTheMappingLimit",
                   {{NotLoaded::Part::show, "This show has 200 mappings; Quorvel keeps at most 128.",
                     "/home/ada/.config/Quorvel/settings.json.unreadable"}},
                   "Quorvel could not load your saved show.",
                   "This show has 200 mappings; Quorvel keeps at most 128. The original is kept as "
                   "/home/ada/.config/Quorvel/settings.json.unreadable. Quorvel runs with the default settings; your "
                   "next change is saved in place of the show, and the kept copy stays.",
                   "Saved show not loaded"},
        NoticeCase{"NotARegularFile",
                   {{NotLoaded::Part::show,
                     "/home/ada/.config/Quorvel/settings.json was not read: it is not a regular file.", ""}},
                   "Quorvel could not load your saved show.",
                   "/home/ada/.config/Quorvel/settings.json was not read: it is not a regular file. Quorvel runs with "
                   "the default settings and leaves the file as it is; changes cannot be saved until it can be read.",
                   "Saved show not loaded"},
        NoticeCase{"TwoPartsLeftOut",
                   {{NotLoaded::Part::visualActions, "This show has 2000 guided actions; Quorvel keeps at most 128.",
                     "/s.json.unreadable"},
                    {NotLoaded::Part::sequences, "Each mapping needs a unique OSC address and unique actions.",
                     "/s.json.unreadable"}},
                   "Quorvel did not load your guided actions and sequences.",
                   "This show has 2000 guided actions; Quorvel keeps at most 128. Each mapping needs a unique OSC "
                   "address and unique actions. The original is kept as /s.json.unreadable. The rest of your show is "
                   "loaded. Cues for what was left out are refused, and no change can be saved until the show is "
                   "corrected.",
                   "Guided actions and sequences not loaded"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
