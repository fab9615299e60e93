#include "Pages/Builder/State/MappingAddressSuggestion.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

namespace {

struct BaseCase {
    const char* label;
    std::optional<QString> app;
    QString action;
    std::optional<Action> builtIn;
    std::optional<QString> bundleID;
    QString expected;
};

void PrintTo(const BaseCase& c, std::ostream* out) {
    *out << c.label;
}

class AddressBase : public ::testing::TestWithParam<BaseCase> {};

TEST_P(AddressBase, ProposesTheAddress) {
    const auto& c = GetParam();
    EXPECT_EQ(MappingAddressSuggestion::base(c.app, c.action, c.builtIn, c.bundleID), c.expected);
}

const QString letters60 = QString(60, QLatin1Char('a'));
const QString word57 = QString(57, QLatin1Char('b'));

INSTANTIATE_TEST_SUITE_P(
    Examples, AddressBase,
    ::testing::Values(BaseCase{"example address wins", QStringLiteral("Anything"), QStringLiteral("whatever"),
                               Action::keynoteNext, QStringLiteral("org.other"), QStringLiteral("/keynote/next")},
                      BaseCase{"no example: Spotify's identifier names it", QStringLiteral("Spotify"),
                               QStringLiteral("Play Specific Track"), Action::spotifyTrack,
                               QStringLiteral("com.spotify.client"), QStringLiteral("/spotify/play-specific-track")},
                      BaseCase{"Keynote's identifier replaces the name", QStringLiteral("Präsentation"),
                               QStringLiteral("Stop"), std::nullopt, QStringLiteral("libreoffice-impress"),
                               QStringLiteral("/keynote/stop")},
                      BaseCase{"identifier compared with its case", QStringLiteral("Tunes"), QStringLiteral("Play"),
                               std::nullopt, QStringLiteral("COM.SPOTIFY.CLIENT"), QStringLiteral("/tunes/play")},
                      BaseCase{"leading space and an ellipsis", QStringLiteral("Photo Editor"),
                               QStringLiteral(" Export…"), std::nullopt, std::nullopt,
                               QStringLiteral("/photo-editor/export")},
                      BaseCase{"accents folded", QStringLiteral("Café Crème"), QStringLiteral("Open Übersicht"),
                               std::nullopt, std::nullopt, QStringLiteral("/cafe-creme/open-ubersicht")},
                      BaseCase{"accents folded, two words", QStringLiteral("Café Déjà"), QStringLiteral("Run"),
                               std::nullopt, std::nullopt, QStringLiteral("/cafe-deja/run")},
                      BaseCase{"no application", std::nullopt, QStringLiteral("script"), std::nullopt, std::nullopt,
                               QStringLiteral("/mapping/script")},
                      BaseCase{"a Greek letter is a separator", QStringLiteral("Ωmega 2"), QStringLiteral("wait"),
                               std::nullopt, std::nullopt, QStringLiteral("/mega-2/wait")},
                      BaseCase{"only separators and an empty action", QStringLiteral("!!!"), QString(), std::nullopt,
                               std::nullopt, QStringLiteral("/mapping/action")},
                      BaseCase{"script without Latin letters", QStringLiteral("東京"), QStringLiteral("写真"),
                               std::nullopt, std::nullopt, QStringLiteral("/mapping/action")},
                      BaseCase{"punctuation inside", QStringLiteral("Mail"), QStringLiteral("Save As (PDF)"),
                               std::nullopt, QString(), QStringLiteral("/mail/save-as-pdf")},
                      BaseCase{"sharp s stays a separator", QStringLiteral("Straße"), QStringLiteral("ÀÉÎ"),
                               std::nullopt, std::nullopt, QStringLiteral("/stra-e/aei")},
                      BaseCase{"upper-case ASCII", QStringLiteral("ABC 123"), QStringLiteral("Go"), std::nullopt,
                               std::nullopt, QStringLiteral("/abc-123/go")},
                      BaseCase{"cut at 58 letters", QStringLiteral("X"), letters60, std::nullopt, std::nullopt,
                               QStringLiteral("/x/") + QString(58, QLatin1Char('a'))},
                      BaseCase{"a cut may end in a hyphen", QStringLiteral("X"), word57 + QStringLiteral(" c"),
                               std::nullopt, std::nullopt, QStringLiteral("/x/") + word57 + QLatin1Char('-')}),
    [](const auto& info) { return caseName(QString::fromUtf8(info.param.label)); });

TEST(AddressSlug, FallbackIsReturnedUnchanged) {
    EXPECT_EQ(MappingAddressSuggestion::slug(QStringLiteral("--"), QStringLiteral("Fallback Text")),
              QStringLiteral("Fallback Text"));
    EXPECT_EQ(MappingAddressSuggestion::slug(QStringLiteral("a__b..c"), QStringLiteral("x")), QStringLiteral("a-b-c"));
}

} // namespace
