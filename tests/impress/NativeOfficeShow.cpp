#include "impress/NativeOfficeShow.hpp"

#include "Engine/VarnelModel.hpp"
#include "Platform/Platform.hpp"
#include "support/FakeKeyValueStore.hpp"
#include "support/LoopbackSocket.hpp"
#include "support/OSCBytes.hpp"
#include "support/RunTask.hpp"

#include <QJsonDocument>
#include <QScopeGuard>

namespace {

using namespace std::chrono_literals;
using Kind = PresenterRequest::Kind;

// Long enough for an office on a loaded machine; each wait ends as soon as its event comes.
constexpr auto officeDeadline = 60s;
const QString deckName = QStringLiteral("deck.odp");

} // namespace

NativeOfficeShow::NativeOfficeShow(bool desktopBus) : m_stage("gtk3", !desktopBus) {}

std::optional<QString> NativeOfficeShow::missing() const {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("no Wayland compositor to run LibreOffice on");
    return ImpressStage::missing(false);
}

bool NativeOfficeShow::prepare() {
    qputenv("GDK_BACKEND", "wayland");
    if (!m_stage.prepare())
        return false;
    m_presenter = std::make_unique<ImpressPresenter>(ImpressPresenter::Options{
        .pipeName = m_stage.pipeName(),
        .python = QStringLiteral("/usr/bin/python3"),
        .soffice = QStringLiteral("/usr/bin/soffice"),
        .sofficeArguments = m_stage.profileArguments(),
        .timeout = 30s,
    });
    return true;
}

std::optional<QString> NativeOfficeShow::perform(Kind kind) {
    return m_presenter->performNow({.kind = kind, .slide = 0, .path = {}});
}

::testing::AssertionResult NativeOfficeShow::showsSlide(int slide) {
    const auto shows = [&] {
        const QJsonObject deck = m_stage.document(deckName);
        return deck.value(QStringLiteral("presenting")).toBool() &&
               deck.value(QStringLiteral("showSlide")).toInt() == slide;
    };
    if (waitUntil(shows, officeDeadline))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited for slide " << slide << "; the office showed "
                                         << QJsonDocument(m_stage.state()).toJson(QJsonDocument::Compact).toStdString();
}

void NativeOfficeShow::startNextAndStop() {
    ASSERT_TRUE(m_presenter) << "not prepared";
    ASSERT_TRUE(m_stage.openDeck(m_stage.deck(deckName), *m_presenter));

    EXPECT_EQ(perform(Kind::start), std::nullopt);
    EXPECT_TRUE(showsSlide(1));
    EXPECT_EQ(perform(Kind::next), std::nullopt);
    EXPECT_TRUE(showsSlide(2));

    EXPECT_EQ(
        runTask(m_presenter->perform({.kind = Kind::stopAndWait, .slide = 0, .path = {}}), {.timeout = officeDeadline}),
        std::nullopt);
    EXPECT_FALSE(m_stage.document(deckName).value(QStringLiteral("presenting")).toBool());
    EXPECT_EQ(perform(Kind::stoppedProbe), std::nullopt);
    EXPECT_EQ(perform(Kind::stop),
              QStringLiteral("No slide show was running in Impress, so there was nothing to stop."));
}

void NativeOfficeShow::startAndStopCuesThroughTheEngine(Applications& desktop) {
    ASSERT_TRUE(m_presenter) << "not prepared";
    ASSERT_TRUE(m_stage.openDeck(m_stage.deck(deckName), *m_presenter));
    Applications& previous = platform().applications();
    platform().setApplications(desktop);
    const auto restore = qScopeGuard([&] { platform().setApplications(previous); });

    VarnelModel::Collaborators collaborators;
    collaborators.presenter = std::shared_ptr<Presenter>(m_presenter.get(), [](Presenter*) {});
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
    const auto cue = [&](const QByteArray& address) {
        const auto before = model.cues().size();
        EXPECT_TRUE(sender.send(OSCBytes::message(address), settings.port));
        EXPECT_TRUE(waitUntil(
            [&] {
                return model.cues().size() > before && model.cues().front().status != CueActivity::Status::received &&
                       model.cues().front().status != CueActivity::Status::running;
            },
            officeDeadline));
        return model.cues().isEmpty() ? CueActivity() : model.cues().front();
    };

    EXPECT_EQ(cue("/keynote/start").status, CueActivity::Status::completed);
    EXPECT_TRUE(showsSlide(1));
    const CueActivity stopped = cue("/keynote/stop");
    EXPECT_FALSE(m_stage.document(deckName).value(QStringLiteral("presenting")).toBool())
        << "the Stop cue ended " << int(stopped.status) << ": " << stopped.detail.value_or(QString()).toStdString();
    // No ZEDI runs here, so the return to it cannot be verified; the show's end is.
    EXPECT_EQ(stopped.status, CueActivity::Status::incomplete);
    EXPECT_EQ(stopped.detail,
              QStringLiteral("Presentation stopped. Quorvel could not verify the requested return to ZEDI."));
}
