/*
 * Checks how the values a launcher hands to a program are filtered, read and passed on. A startup
 * id and an activation token come in through the environment, each kept or dropped by the same
 * kind of validity rule. The id then yields the launch time and the text of the message that ends
 * the launch.
 */
#include "Platform/Xdg/LaunchActivation.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// What launchers hand over, and what a start passing it on may not: the values end up in X messages and window
// properties.
struct Value {
    const char* name;
    QByteArray value;
    bool valid;
    friend void PrintTo(const Value& value, std::ostream* out) { *out << value.name; }
};

class LaunchValues : public ::testing::TestWithParam<Value> {};

TEST_P(LaunchValues, AreKeptOnlyWhenALauncherCouldHaveMadeThem) {
    EXPECT_EQ(LaunchActivation::isValid(GetParam().value), GetParam().valid);
}

// The length limit is inclusive, so maximumLength bytes pass and one more fails. Spaces, control
// bytes, 0x7f and bytes above it are refused. The Nul case gives its length of 8 explicitly, since
// a plain C string would end at the zero byte and leave the valid "launch".
INSTANTIATE_TEST_SUITE_P(
    Values, LaunchValues,
    ::testing::Values(Value{"GnomeShell", "gnome-shell-1523-debian-org.quorvel.Quorvel.desktop-2_TIME85412", true},
                      Value{"Plasma", "debian;1735000000;123456;4711_TIME85412", true},
                      Value{"WaylandToken", "{6f1c7a2e-4b0d-4e8a-9c31-2a5d7e0b9f13}", true},
                      Value{"LongestKept", QByteArray(LaunchActivation::maximumLength, 'a'), true},
                      Value{"Empty", "", false},
                      Value{"TooLong", QByteArray(LaunchActivation::maximumLength + 1, 'a'), false},
                      Value{"Space", "launch 1_TIME5", false}, Value{"LineEnd", "launch\nremove: ID=x", false},
                      Value{"Tab", "launch\t1", false}, Value{"Nul", QByteArray("launch\0x", 8), false},
                      Value{"Delete", "launch\x7f", false}, Value{"NotAscii", "lanc\xc3\xa9", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct Stamp {
    const char* name;
    const char* id;
    // Empty when the id carries no usable time.
    std::optional<std::uint32_t> time;
    friend void PrintTo(const Stamp& value, std::ostream* out) { *out << value.name; }
};

class StartupTimes : public ::testing::TestWithParam<Stamp> {};

TEST_P(StartupTimes, AreTheNumberAfterTheLastTimeMark) {
    const LaunchActivation launch{GetParam().id, {}};
    EXPECT_EQ(launch.startupTime(), GetParam().time);
}

// Only digits may follow the last mark, up to the end of the id. 4294967295 is the largest 32-bit
// value; one more must give no time and not wrap round to 0.
INSTANTIATE_TEST_SUITE_P(
    Ids, StartupTimes,
    ::testing::Values(Stamp{"Plain", "host-1_TIME85412", 85412u}, Stamp{"LastMarkCounts", "a_TIME7-b_TIME12", 12u},
                      Stamp{"LargestTime", "x_TIME4294967295", 4294967295u},
                      Stamp{"BeyondTheClock", "x_TIME4294967296", std::nullopt},
                      Stamp{"NoMark", "host-1", std::nullopt}, Stamp{"NoDigits", "x_TIME", std::nullopt},
                      Stamp{"TrailingText", "x_TIME12a", std::nullopt}, Stamp{"Signed", "x_TIME-5", std::nullopt},
                      // 0 is CurrentTime: it would let the window past every focus check.
                      Stamp{"Zero", "x_TIME0", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchActivation, TheRemoveMessageEscapesWhatTheProtocolReads) {
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((LaunchActivation{"host-1_TIME5", {}}.removeMessage()), "remove: ID=host-1_TIME5");
    EXPECT_EQ((LaunchActivation{R"(a"b\c)", {}}.removeMessage()), R"(remove: ID=a\"b\\c)");
}

TEST(LaunchActivation, TakesFromTheEnvironmentOnlyWhatALauncherCouldHaveSet) {
    qputenv("DESKTOP_STARTUP_ID", "host-1_TIME5");
    // The spaces make this token invalid, while the startup id beside it is still kept: each value
    // is judged on its own.
    qputenv("XDG_ACTIVATION_TOKEN", "token with spaces");
    const LaunchActivation launch = LaunchActivation::fromEnvironment();
    // The environment belongs to the whole process. Clearing it keeps later tests unaffected and
    // sets up the last check, which needs both variables gone.
    qunsetenv("DESKTOP_STARTUP_ID");
    qunsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_EQ(launch, (LaunchActivation{"host-1_TIME5", {}}));
    EXPECT_TRUE(LaunchActivation::fromEnvironment().isEmpty());
}

} // namespace
