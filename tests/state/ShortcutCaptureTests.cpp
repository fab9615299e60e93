#include "Pages/Builder/State/ShortcutCapture.hpp"
#include "Platform/Keys/KeyCodeTable.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ShortcutCapture;

struct KeyCase {
    const char* label;
    quint16 key;
    quint64 flags;
    QString characters;
    Result expected;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.label;
}

class Capture : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Capture, TurnsOneKeyPressIntoAShortcutACancelOrABeep) {
    const auto& c = GetParam();
    EXPECT_EQ(onKey(c.key, c.flags, c.characters), c.expected);
}

RecordedShortcut shortcut(quint16 key, quint64 modifiers, const char* name) {
    return RecordedShortcut{key, modifiers, QString::fromUtf8(name)};
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Capture,
    ::testing::Values(
        KeyCase{"command shift S", 1, command | shift, "s", shortcut(1, command | shift, "⇧⌘S")},
        KeyCase{"letters are upper case", 0, command, "a", shortcut(0, command, "⌘A")},
        KeyCase{"control option delete", 51, control | option, "\x7f", shortcut(51, control | option, "⌃⌥⌫")},
        KeyCase{"all four in order", 1, shift | command | option | control, "s",
                shortcut(1, shift | command | option | control, "⌃⌥⇧⌘S")},
        KeyCase{"F5 alone", 96, 0, QString(), shortcut(96, 0, "F5")},
        KeyCase{"command space", 49, command, " ", shortcut(49, command, "⌘Space")},
        KeyCase{"shift 1 as typed", 18, shift, "!", shortcut(18, shift, "⇧!")},
        KeyCase{"Tab and Return are recorded", 48, 0, "\t", shortcut(48, 0, "⇥")},
        KeyCase{"Return", 36, 0, "\r", shortcut(36, 0, "↩")},
        KeyCase{"other flag bits dropped", 123, 0x800000 | 0x200000 | command, QString(), shortcut(123, command, "⌘←")},
        KeyCase{"escape cancels", 53, 0, "\x1b", Cancel{}},
        KeyCase{"escape with modifiers cancels", 53, command | shift, "\x1b", Cancel{}},
        KeyCase{"no code of ours", 200, 0, "a", Beep{}}, KeyCase{"no characters", 10, 0, QString(), Beep{}},
        KeyCase{"the keypad's Enter types a control character", 76, 0, "\r", Beep{}},
        KeyCase{"Page Down types nothing", 121, 0, QString(), shortcut(121, 0, "Page Down")},
        KeyCase{"shift Tab", 48, shift, "\t", shortcut(48, shift, "⇧⇥")},
        KeyCase{"the keypad by its key whatever Num Lock", 83, 0, "1", shortcut(83, 0, "Keypad 1")},
        KeyCase{"a format character", 5, 0, QString(QChar(0x200B)), Beep{}}),
    [](const auto& info) { return caseName(QString::fromUtf8(info.param.label)); });

// Every key that KeyCodeTable can press is either named by the table or types its name, except the modifiers (never
// a key press of their own), Escape (which cancels) and the keypad's Enter (a control character).
TEST(CaptureKeyNames, EveryKeyThatTypesNoNameHasOne) {
    const QList<quint16> unnamed{0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x4C};
    for (const auto& key : KeyCodeTable::keys()) {
        SCOPED_TRACE(key.name);
        const bool typesItsName = key.keysym >= 0x20 && key.keysym <= 0x7e && key.keysym != 0x20;
        if (unnamed.contains(key.storedCode) || typesItsName)
            EXPECT_EQ(keyName(key.storedCode), std::nullopt);
        else
            EXPECT_TRUE(std::holds_alternative<RecordedShortcut>(onKey(key.storedCode, 0, QString())));
    }
}

} // namespace
