#include "Pages/Builder/State/ShortcutCapture.hpp"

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
        KeyCase{"a control character", 76, 0, "\x03", Beep{}},
        KeyCase{"a format character", 5, 0, QString(QChar(0x200B)), Beep{}}));

} // namespace
