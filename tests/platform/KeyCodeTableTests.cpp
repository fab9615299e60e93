/*
 * Pins the table that translates between stored key codes, X11 keycodes and keysyms, and the
 * mapping between stored modifier flags and X state bits. Cases with literal numbers catch a row
 * that is wrong yet consistent with itself, while a sweep over keys() checks that rows are unique
 * and reversible. The key lookups answer with optionals, so a code without a row gives
 * std::nullopt and not a number. Modifier cases go from flags to state, from state back to flags,
 * and from flags to a list of keycodes.
 */
#include "Platform/Keys/KeyCodeTable.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <set>

namespace {

struct KnownKey {
    const char* name;
    quint16 storedCode;
    quint8 x11Keycode;
    quint32 keysym;
    // GoogleTest finds this by argument-dependent lookup; without it a failing case would be
    // printed as raw bytes.
    friend void PrintTo(const KnownKey& value, std::ostream* out) { *out << value.name; }
};

class KnownKeys : public ::testing::TestWithParam<KnownKey> {};

TEST_P(KnownKeys, TranslateBothWays) {
    const KnownKey& key = GetParam();
    // An empty optional is unequal to any number, so a missing row fails here as a plain mismatch.
    EXPECT_EQ(KeyCodeTable::x11Keycode(key.storedCode), key.x11Keycode);
    EXPECT_EQ(KeyCodeTable::storedCode(key.x11Keycode), key.storedCode);
    EXPECT_EQ(KeyCodeTable::keysym(key.storedCode), key.keysym);
    EXPECT_EQ(KeyCodeTable::storedCodeForKeysym(key.keysym), key.storedCode);
}

// The columns overlap in value: 96 is F5 as a stored code but F12 as an X keycode, so a lookup in
// the wrong column shows up. A has stored code 0, which means 0 cannot double as "not found".
INSTANTIATE_TEST_SUITE_P(Keys, KnownKeys,
                         ::testing::Values(KnownKey{"A", 0, 38, 0x61}, KnownKey{"S", 1, 39, 0x73},
                                           KnownKey{"Z", 6, 52, 0x7a}, KnownKey{"Q", 12, 24, 0x71},
                                           KnownKey{"One", 18, 10, 0x31}, KnownKey{"Zero", 29, 19, 0x30},
                                           KnownKey{"Return", 36, 36, 0xff0d}, KnownKey{"Tab", 48, 23, 0xff09},
                                           KnownKey{"Space", 49, 65, 0x20}, KnownKey{"Backspace", 51, 22, 0xff08},
                                           KnownKey{"Escape", 53, 9, 0xff1b}, KnownKey{"F1", 122, 67, 0xffbe},
                                           KnownKey{"F5", 96, 71, 0xffc2}, KnownKey{"F12", 111, 96, 0xffc9},
                                           KnownKey{"Left", 123, 113, 0xff51}, KnownKey{"Right", 124, 114, 0xff53},
                                           KnownKey{"Down", 125, 116, 0xff54}, KnownKey{"Up", 126, 111, 0xff52},
                                           KnownKey{"PageDown", 121, 117, 0xff56},
                                           KnownKey{"ForwardDelete", 117, 119, 0xffff},
                                           KnownKey{"KeypadEnter", 76, 104, 0xff8d}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyCodeTable, EveryRowRoundTripsAndNoKeyAppearsTwice) {
    std::set<quint16> storedCodes;
    std::set<quint8> keycodes;
    std::set<quint32> keysyms;
    for (const auto& key : KeyCodeTable::keys()) {
        SCOPED_TRACE(key.name);
        // insert() reports false for a value already in the set. A duplicate in a column would
        // make the lookup by that column ambiguous.
        EXPECT_TRUE(storedCodes.insert(key.storedCode).second);
        EXPECT_TRUE(keycodes.insert(key.x11Keycode).second);
        EXPECT_TRUE(keysyms.insert(key.keysym).second);
        // Stored codes above 127 are refused by the recorder; X keycodes start at 8.
        EXPECT_LE(key.storedCode, 127);
        EXPECT_GE(key.x11Keycode, 8);
        EXPECT_EQ(KeyCodeTable::storedCode(*KeyCodeTable::x11Keycode(key.storedCode)), key.storedCode);
        EXPECT_EQ(KeyCodeTable::storedCodeForKeysym(*KeyCodeTable::keysym(key.storedCode)), key.storedCode);
    }
}

TEST(KeyCodeTable, KeysWithoutACounterpartHaveNone) {
    EXPECT_EQ(KeyCodeTable::x11Keycode(0x66), std::nullopt); // Eisu, Japanese keyboards only
    EXPECT_EQ(KeyCodeTable::x11Keycode(0x34), std::nullopt); // unassigned
    EXPECT_EQ(KeyCodeTable::x11Keycode(200), std::nullopt);
    EXPECT_EQ(KeyCodeTable::storedCode(0), std::nullopt);
    EXPECT_EQ(KeyCodeTable::storedCode(255), std::nullopt);
    // 294 cut to eight bits is 38, the A key, so the lookup must see the whole number and not a
    // narrowed one.
    EXPECT_EQ(KeyCodeTable::storedCode(38 + 256), std::nullopt);
    EXPECT_EQ(KeyCodeTable::storedCodeForKeysym(0x41), 0); // capital A is the A key
    EXPECT_EQ(KeyCodeTable::storedCodeForKeysym(0xe9), std::nullopt);
}

struct ModifierCase {
    const char* name;
    quint64 flags;
    quint32 state;
    // Order counts, because vectors compare element by element: control, option, shift, command.
    // Command with Shift is therefore {50, 133}, not {133, 50}.
    std::vector<quint8> keycodes;
    friend void PrintTo(const ModifierCase& value, std::ostream* out) { *out << value.name; }
};

class Modifiers : public ::testing::TestWithParam<ModifierCase> {};

TEST_P(Modifiers, MapToTheXStateAndTheLeftKeys) {
    const ModifierCase& c = GetParam();
    EXPECT_EQ(KeyCodeTable::x11State(c.flags), c.state);
    // Bits outside the mask have no X counterpart and cannot come back: 0x900100 becomes state
    // 0x40, which returns as 0x100000 alone.
    EXPECT_EQ(KeyCodeTable::flagsFromX11State(c.state), c.flags & KeyCodeTable::modifierMask);
    EXPECT_EQ(KeyCodeTable::modifierKeycodes(c.flags), c.keycodes);
}

INSTANTIATE_TEST_SUITE_P(Flags, Modifiers,
                         ::testing::Values(ModifierCase{"none", 0, 0, {}}, ModifierCase{"shift", 0x20000, 0x1, {50}},
                                           ModifierCase{"control", 0x40000, 0x4, {37}},
                                           ModifierCase{"option", 0x80000, 0x8, {64}},
                                           ModifierCase{"command", 0x100000, 0x40, {133}},
                                           ModifierCase{"commandShift", 0x120000, 0x41, {50, 133}},
                                           ModifierCase{"all", 0x1e0000, 0x4d, {37, 64, 50, 133}},
                                           ModifierCase{"otherBitsDropped", 0x100000 | 0x800000 | 0x100, 0x40, {133}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyCodeTable, LockAndOtherStateBitsAreNoModifiers) {
    // Caps Lock (LockMask), Num Lock (Mod2) and mouse buttons.
    EXPECT_EQ(KeyCodeTable::flagsFromX11State(0x2 | 0x10 | 0x100), 0u);
    // Num Lock is dropped without taking Shift with it: 0x11 gives just the Shift flag.
    EXPECT_EQ(KeyCodeTable::flagsFromX11State(0x1 | 0x10), KeyCodeTable::shiftFlag);
}

} // namespace
