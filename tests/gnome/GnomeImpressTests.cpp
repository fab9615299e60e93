#include "gnome/GnomeTestEnvironment.hpp"
#include "impress/ImpressStage.hpp"
#include "impress/SentencePrinter.hpp"

#include "Platform/ImpressPresenter.hpp"
#include "support/RunTask.hpp"
#include "support/SavedEnvironment.hpp"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;
using Kind = PresenterRequest::Kind;

// Long enough for an office on a loaded machine; each wait ends as soon as its event comes.
constexpr auto officeDeadline = 60s;

// LibreOffice as a GNOME user on Wayland runs it: its GTK 3 toolkit, native on the shell's Wayland, never on
// Xwayland. The presenter drives it as the cue engine does; what the office shows is read over the stage's own UNO
// connection.
class GnomeImpress : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto& reason = GnomeTestEnvironment::unavailableReason())
            GTEST_SKIP() << reason->toStdString();
        if (const auto why = ImpressStage::missing())
            GTEST_SKIP() << why->toStdString();
        qputenv("GDK_BACKEND", "wayland");
        ASSERT_TRUE(stage.prepare()) << stage.error().toStdString();
        presenter = std::make_unique<ImpressPresenter>(ImpressPresenter::Options{
            .pipeName = stage.pipeName(),
            .python = QStringLiteral("/usr/bin/python3"),
            .soffice = QStringLiteral("/usr/bin/soffice"),
            .sofficeArguments = stage.profileArguments(),
            .timeout = 30s,
        });
    }

    std::optional<QString> perform(Kind kind) { return presenter->performNow({.kind = kind, .slide = 0, .path = {}}); }

    // Waits until the deck's state meets `condition`; on timeout says what the office showed last.
    ::testing::AssertionResult deckOnce(const std::string& what,
                                        const std::function<bool(const QJsonObject&)>& condition) {
        if (waitUntil([&] { return condition(stage.document(QStringLiteral("deck.odp"))); }, officeDeadline))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "waited for the deck " << what << "; saw "
               << QJsonDocument(stage.state()).toJson(QJsonDocument::Compact).toStdString();
    }
    ::testing::AssertionResult showsSlide(int slide) {
        return deckOnce("to show slide " + std::to_string(slide), [slide](const QJsonObject& deck) {
            return deck.value(QStringLiteral("presenting")).toBool() &&
                   deck.value(QStringLiteral("showSlide")).toInt() == slide;
        });
    }

    SavedEnvironment savedEnvironment{"HOME", "XDG_CONFIG_HOME", "SAL_USE_VCLPLUGIN", "DBUS_SESSION_BUS_ADDRESS",
                                      "GDK_BACKEND"};
    ImpressStage stage{"gtk3"};
    std::unique_ptr<ImpressPresenter> presenter;
};

// Start, Next and Stop as the cues send them: Stop is done only once the office says the show ended.
TEST_F(GnomeImpress, StartNextAndStopDriveTheShowOfAnOfficeNativeOnWayland) {
    ASSERT_TRUE(stage.startOffice(stage.deck(QStringLiteral("deck.odp"))));
    std::optional<QString> refusal;
    ASSERT_TRUE(waitUntil([&] { return !(refusal = perform(Kind::stoppedProbe)).has_value(); }, officeDeadline))
        << refusal.value_or(QString()).toStdString();
    ASSERT_TRUE(deckOnce("to be open", [](const QJsonObject& deck) { return !deck.isEmpty(); }));

    EXPECT_EQ(perform(Kind::start), std::nullopt);
    EXPECT_TRUE(showsSlide(1));
    EXPECT_EQ(perform(Kind::next), std::nullopt);
    EXPECT_TRUE(showsSlide(2));

    EXPECT_EQ(
        runTask(presenter->perform({.kind = Kind::stopAndWait, .slide = 0, .path = {}}), {.timeout = officeDeadline}),
        std::nullopt);
    EXPECT_FALSE(stage.document(QStringLiteral("deck.odp")).value(QStringLiteral("presenting")).toBool());
    EXPECT_EQ(perform(Kind::stoppedProbe), std::nullopt);
    EXPECT_EQ(perform(Kind::stop),
              QStringLiteral("No slide show was running in Impress, so there was nothing to stop."));
}

} // namespace
