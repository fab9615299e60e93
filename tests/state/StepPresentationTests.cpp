#include "Pages/Composer/State/StepPresentation.hpp"

#include "ComposerFixture.hpp"
#include "support/FakeDesktop.hpp"

namespace {

struct Shown {
    const char* name;
    std::function<SequenceStep()> step;
    QString detail;
    QString symbol;
    std::optional<QString> key;
};

class StepShown : public ::testing::TestWithParam<Shown> {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(StepShown, DetailSymbolAndIconKeyFollowTheKindOfStep) {
    const auto step = GetParam().step();
    EXPECT_EQ(StepPresentation::detail(step), GetParam().detail);
    EXPECT_EQ(StepPresentation::symbol(step), GetParam().symbol);
    EXPECT_EQ(StepPresentation::iconKey(step), GetParam().key);
}

SequenceStep edited(LocalAction script) {
    script.setSource(QStringLiteral("echo changed"));
    return script;
}

SequenceStep guided(const QString& bundleID) {
    return VisualAction(QStringLiteral("Open"), QStringLiteral("/open"), bundleID, VisualAction::OpenApp{});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StepShown,
    ::testing::Values(Shown{"halfSecond", [] { return waitStep(5); }, "Duration · 0.5 s", "clock", std::nullopt},
                      Shown{"wholeSecond", [] { return waitStep(10); }, "Duration · 1 s", "clock", std::nullopt},
                      Shown{"approvedScript", [] { return SequenceStep(approvedScript("Lights", "/show/lights")); },
                            "Approved for this session", "terminal", std::nullopt},
                      Shown{"editedScript", [] { return edited(approvedScript("Lights", "/show/lights")); },
                            "Approval required", "terminal", std::nullopt},
                      Shown{"keynote", [] { return keynoteStep(); }, "", "play.rectangle", "libreoffice-impress"},
                      Shown{"spotify", [] { return keynoteStep(Action::spotifyPlay, "/spotify/play"); },
                            "Fade duration: 0 s", "music.note", "com.spotify.client"},
                      Shown{"guided", [] { return guided("org.example.photo"); }, "", "macwindow", "org.example.photo"},
                      Shown{"guidedWithoutApp", [] { return guided(""); }, "", "macwindow", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StepPresentation, PositionsAreNamedForAccessibility) {
    EXPECT_EQ(StepPresentation::positionLabel(2), QStringLiteral("Action 2"));
}

// A shortcut step reads as the keyboard the keys go out with prints it: stored positions, the layout's characters.
struct OnLayout {
    const char* layout;
    QString zPosition;
    QString germanAt;
};

class ShortcutStepOnLayouts : public ::testing::TestWithParam<OnLayout> {};

TEST_P(ShortcutStepOnLayouts, ReadsWhatItsKeysTypeThere) {
    FakeDesktop desktop;
    const auto shortcutStep = [](quint16 key, quint64 modifiers, const QString& stored) {
        return SequenceStep(VisualAction(QStringLiteral("Undo"), QStringLiteral("/undo"), QStringLiteral("org.example.app"),
                                         VisualAction::Keyboard{RecordedShortcut{key, modifiers, stored}}));
    };
    const SequenceStep undo = shortcutStep(6, 0x40000, QStringLiteral("⌃Z"));
    const SequenceStep at = shortcutStep(0x0C, 0x40000, QStringLiteral("⌃@"));
    // Where the keyboard tells no layout, the stored name.
    EXPECT_EQ(StepPresentation::detail(undo), "Ctrl+Z");
    EXPECT_EQ(StepPresentation::detail(at), "Ctrl+@");
    desktop.syntheticKeyboard().setLayout(KeyboardLayout::fromNames(QString::fromLatin1(GetParam().layout)));
    EXPECT_EQ(StepPresentation::detail(undo), GetParam().zPosition);
    EXPECT_EQ(StepPresentation::detail(at), GetParam().germanAt);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShortcutStepOnLayouts,
                         ::testing::Values(OnLayout{"us", "Ctrl+Z", "Ctrl+Q"}, OnLayout{"de", "Ctrl+Y", "Ctrl+AltGr+@"},
                                           OnLayout{"fr", "Ctrl+W", "Ctrl+A"}),
                         [](const auto& info) { return std::string(info.param.layout); });

} // namespace
