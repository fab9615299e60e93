// Which X window a window read over the accessibility bus is, for raising it: by owner and frame, the title telling
// apart windows of one frame.

#include "Platform/X11/X11WindowRaiser.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr pid_t zedi = 700;
// Both the frame asked for and the exact bounds several cases list, so cases shift it or reuse it
// to vary one thing.
const QRectF output(1920, 0, 1920, 1080);

struct RaiseCase {
    const char* name;
    std::vector<WindowInfo> list;
    // Empty when no window may be picked, whether none matches or two match equally.
    std::optional<quint64> window;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RaiseCase.
void PrintTo(const RaiseCase& item, std::ostream* out) {
    *out << item.name;
}

// The default title equals the one the test asks for; a case passes another only to make a window
// differ.
WindowInfo listed(quint64 number, pid_t pid, QRectF bounds, const char* title = "output") {
    return {number, pid, 0, bounds, QString::fromLatin1(title), true};
}

class X11WindowFor : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(X11WindowFor, OnlyTheOneWindowOfThatOwnerAndFrame) {
    EXPECT_EQ(X11WindowRaiser::windowFor(GetParam().list, zedi, output, QStringLiteral("output")), GetParam().window);
}

// The first case's window 2 is off by 6 in x, 4 in y, 2 in width and 8 in height, and still
// matches; a shift of 9 does not. Case names become test names, so keep them unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    X11WindowRaiser, X11WindowFor,
    ::testing::Values(
        RaiseCase{"FrameWithinEightPixels",
                  {listed(1, zedi, QRectF(0, 0, 800, 600)), listed(2, zedi, QRectF(1926, -4, 1922, 1088))},
                  2},
        RaiseCase{"SameFrameOfAnotherProcess", {listed(1, 800, output)}, std::nullopt},
        RaiseCase{"FrameNineOff", {listed(1, zedi, output.translated(9, 0))}, std::nullopt},
        RaiseCase{"TitleTellsTwoOfOneFrame", {listed(1, zedi, output, "control"), listed(2, zedi, output)}, 2},
        RaiseCase{"TwoOfOneFrameAndTitle", {listed(1, zedi, output), listed(2, zedi, output)}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
