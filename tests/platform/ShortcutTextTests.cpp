#include "Platform/AtSpi/AtSpiKeyBinding.hpp"
#include "Platform/Keys/KeyboardLayout.hpp"
#include "Platform/Keys/ShortcutText.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr quint64 shift = 0x20000;
constexpr quint64 control = 0x40000;
constexpr quint64 option = 0x80000;
constexpr quint64 command = 0x100000;

// Recorded shortcuts are shown with the modifiers they send (Command is sent as Super) and the key their stored
// name ends with.
struct Recorded {
    const char* name;
    quint64 modifiers;
    const char16_t* stored;
    const char* shown;
    friend void PrintTo(const Recorded& value, std::ostream* out) { *out << value.name; }
};

class RecordedShortcuts : public ::testing::TestWithParam<Recorded> {};

TEST_P(RecordedShortcuts, ReadTheLinuxWay) {
    const auto& param = GetParam();
    const RecordedShortcut shortcut{1, param.modifiers, QString::fromUtf16(param.stored)};
    EXPECT_EQ(ShortcutText::display(shortcut), QString::fromUtf8(param.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Names, RecordedShortcuts,
    ::testing::Values(Recorded{"ControlShiftS", control | shift, u"⌃⇧S", "Ctrl+Shift+S"},
                      Recorded{"CommandIsSuper", command, u"⌘B", "Super+B"},
                      Recorded{"OptionF4", option, u"⌥F4", "Alt+F4"},
                      Recorded{"AllFourInOrder", command | shift | option | control, u"⌃⌥⇧⌘K",
                               "Ctrl+Alt+Shift+Super+K"},
                      Recorded{"PlainKey", 0, u"F5", "F5"}, Recorded{"ReturnSymbol", control, u"⌃↩", "Ctrl+Return"},
                      Recorded{"BackspaceSymbol", control | option, u"⌃⌥⌫", "Ctrl+Alt+Backspace"},
                      Recorded{"ArrowSymbol", 0, u"→", "Right"}, Recorded{"Space", command, u"⌘Space", "Super+Space"},
                      Recorded{"ShiftedCharacter", shift, u"⇧!", "Shift+!"},
                      // The flags are what is sent, so they win over symbols a stored name may disagree with.
                      Recorded{"FlagsWinOverSymbols", control, u"⌘S", "Ctrl+S"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShortcutText, NamesKeysGivenInAnyLetterCase) {
    EXPECT_EQ(ShortcutText::display(control, QStringLiteral("PAGE DOWN")), "Ctrl+Page Down");
    EXPECT_EQ(ShortcutText::display(0, QStringLiteral("⇟")), "Page Down");
    EXPECT_EQ(ShortcutText::display(shift, QStringLiteral("S")), "Shift+S");
}

// Stored shortcuts are key positions: on each layout a shortcut reads what its key types there, with AltGr where
// the stored character needs it. Key codes of the positions (named as on a US keyboard) and what each layout shows.
struct OnLayouts {
    const char* name;
    quint16 key;
    quint64 modifiers;
    const char16_t* stored;
    const char* us;
    const char* de;
    const char* fr;
    friend void PrintTo(const OnLayouts& value, std::ostream* out) { *out << value.name; }
};

class ShortcutsOnLayouts : public ::testing::TestWithParam<OnLayouts> {};

TEST_P(ShortcutsOnLayouts, ReadWhatTheirKeyTypesThere) {
    const auto& param = GetParam();
    const RecordedShortcut shortcut{param.key, param.modifiers, QString::fromUtf16(param.stored)};
    for (const auto& [layoutName, shown] : {std::pair{"us", param.us}, {"de", param.de}, {"fr", param.fr}}) {
        const auto layout = KeyboardLayout::fromNames(QString::fromLatin1(layoutName));
        ASSERT_TRUE(layout) << layoutName;
        EXPECT_EQ(ShortcutText::display(shortcut, layout), QString::fromUtf8(shown)) << layoutName;
        EXPECT_EQ(ShortcutText::usesLevel3(shortcut, *layout), QString::fromUtf8(shown).contains("AltGr"))
            << layoutName;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ShortcutsOnLayouts,
    ::testing::Values(
        OnLayouts{"Z", 0x06, control, u"⌃Z", "Ctrl+Z", "Ctrl+Y", "Ctrl+W"},
        OnLayouts{"Y", 0x10, control, u"⌃Y", "Ctrl+Y", "Ctrl+Z", "Ctrl+Y"},
        OnLayouts{"A", 0x00, control | shift, u"⌃⇧A", "Ctrl+Shift+A", "Ctrl+Shift+A", "Ctrl+Shift+Q"},
        OnLayouts{"Q", 0x0C, command, u"⌘Q", "Super+Q", "Super+Q", "Super+A"},
        OnLayouts{"Slash", 0x2C, control, u"⌃/", "Ctrl+/", "Ctrl+-", "Ctrl+!"},
        OnLayouts{"ShiftedDigit", 0x12, shift, u"⇧!", "Shift+!", "Shift+!", "Shift+1"},
        OnLayouts{"DigitOnTheFrenchRow", 0x12, control, u"⌃1", "Ctrl+1", "Ctrl+1", "Ctrl+&"},
        OnLayouts{"DeadKeyByItsAccent", 0x32, 0, u"`", "`", "^", "²"},
        // Recorded with AltGr on a German keyboard: the character it typed is stored, never a new modifier bit.
        OnLayouts{"GermanAt", 0x0C, control, u"⌃@", "Ctrl+Q", "Ctrl+AltGr+@", "Ctrl+A"},
        OnLayouts{"FrenchAt", 0x1D, 0, u"@", "0", "0", "AltGr+@"},
        OnLayouts{"GermanEuro", 0x0E, 0, u"€", "E", "AltGr+€", "AltGr+€"},
        OnLayouts{"NamedKeysStay", 0x60, control, u"⌃F5", "Ctrl+F5", "Ctrl+F5", "Ctrl+F5"},
        OnLayouts{"SymbolKeysStay", 0x24, option, u"⌥↩", "Alt+Return", "Alt+Return", "Alt+Return"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyboardLayout, AltGrIsTheRightAltKeyWhereTheLayoutHasOne) {
    const auto german = KeyboardLayout::fromNames(QStringLiteral("de"));
    ASSERT_TRUE(german);
    EXPECT_EQ(german->level3Key(), 108);
    EXPECT_EQ(german->typed(24, false, true), "@");
    EXPECT_EQ(german->typed(24, true, false), "Q");
    // Compiled again from its own text, as a compositor hands a keymap over: the same layout.
    EXPECT_EQ(KeyboardLayout::fromKeymapText(german->keymapText()), german);
    EXPECT_NE(KeyboardLayout::fromNames(QStringLiteral("fr")), german);
}

// Menu items' shortcuts as the toolkits write them on the accessibility bus, in the menu modifier mask (1 Shift,
// 2 Option, 4 Control, 8 no Command).
struct Binding {
    const char* name;
    const char16_t* binding;
    std::optional<AtSpiKeyBinding::Equivalent> equivalent;
    friend void PrintTo(const Binding& value, std::ostream* out) { *out << value.name; }
};

class MenuBindings : public ::testing::TestWithParam<Binding> {};

TEST_P(MenuBindings, GiveTheKeyAndTheMask) {
    EXPECT_EQ(AtSpiKeyBinding::parse(QString::fromUtf16(GetParam().binding)), GetParam().equivalent);
}

using E = AtSpiKeyBinding::Equivalent;

INSTANTIATE_TEST_SUITE_P(
    Toolkits, MenuBindings,
    ::testing::Values(
        Binding{"GtkControlShift", u";;<Primary><Shift>s", E{"s", 13}},
        Binding{"GtkMnemonicOnly", u"<Alt>f;<Alt>f;", std::nullopt}, Binding{"GtkNone", u"", std::nullopt},
        Binding{"GtkSuper", u";;<Super>b", E{"b", 0}}, Binding{"GtkAltF4", u";;<Alt>F4", E{"F4", 10}},
        Binding{"GtkNamedKey", u";;<Control>Page_Down", E{"Page Down", 12}},
        Binding{"GtkPunctuation", u";;<Control>plus", E{"+", 12}}, Binding{"GtkPlainKey", u";;Delete", E{"Delete", 8}},
        Binding{"GtkUnknownModifier", u";;<Hyper>x", std::nullopt},
        Binding{"QtControlShift", u"Ctrl+Shift+S", E{"S", 13}}, Binding{"QtMeta", u"Meta+B", E{"B", 0}},
        Binding{"QtAltF4", u"Alt+F4", E{"F4", 10}}, Binding{"QtPlusKey", u"Ctrl++", E{"+", 12}},
        Binding{"QtSemicolon", u"Ctrl+;", E{";", 12}}, Binding{"QtNamedKey", u"Ctrl+PgDown", E{"Page Down", 12}},
        Binding{"QtSequence", u"Ctrl+K, Ctrl+C", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
