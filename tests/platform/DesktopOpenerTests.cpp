/*
 * Runs DesktopOpener against small shell scripts that take the place of the system's opener, and
 * checks how an exit status, error output, a kill or a time limit becomes an answer. An empty
 * answer means the item was opened; otherwise it holds the sentence for the user. The tests write
 * their scripts into a ScriptFolder and pass the path in the options, so no real browser starts.
 * The parameterised cases run open's task through runTask, while the others call execute directly.
 */
#include "Platform/Xdg/DesktopOpener.hpp"

#include "support/RunTask.hpp"
#include "support/ScriptFolder.hpp"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// An opener standing in for xdg-open: what it is given, what it says and how it ends.
struct OpenerCase {
    const char* name;
    QByteArray body;
    std::optional<QString> answer; // none: opened
    friend void PrintTo(const OpenerCase& value, std::ostream* out) { *out << value.name; }
};

class Opener : public ::testing::TestWithParam<OpenerCase> {};

TEST_P(Opener, ReportsWhatTheOpenerSaysAndHowItEnded) {
    ScriptFolder folder;
    const QString opener = folder.script(QStringLiteral("opener"), GetParam().body);
    const auto answer =
        runTask(DesktopOpener::open(QUrl(QStringLiteral("https://example.com/a b")), {.program = opener, .limit = 2s}));
    EXPECT_EQ(answer, GetParam().answer);
}

// The way the script ends picks the sentence: 3 and 4 both name the browser for a web address, 1
// gets the general sentence with the status, and a shell that kills itself has no status to
// report. In the first case a wrongly encoded argument ends with 9, so it shows up as an
// unexpected answer.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, Opener,
    ::testing::Values(
        OpenerCase{"Opens", "[ \"$1\" = 'https://example.com/a%20b' ] || exit 9", std::nullopt},
        // One sentence first; the opener's own words after a blank line, for the details.
        OpenerCase{"FailsWithItsOwnWords",
                   "echo 'x-www-browser: not found' >&2; echo \"xdg-open: no method available for opening '$1'\" >&2; "
                   "exit 3",
                   QStringLiteral("No web browser could open this address. Choose a default web browser in your "
                                  "desktop\u2019s settings.\n\nx-www-browser: not found\nxdg-open: no method "
                                  "available for opening 'https://example.com/a%20b'")},
        OpenerCase{"FailsSilently", "exit 4",
                   QStringLiteral("No web browser could open this address. Choose a default web browser in your "
                                  "desktop\u2019s settings.")},
        OpenerCase{"FailsOtherwise", "exit 1", QStringLiteral("opener could not open this item (exit status 1).")},
        OpenerCase{"IsKilled", "kill -9 $$", QStringLiteral("opener ended before it could open this item.")}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that is gone, and one no application takes, are told apart.
TEST(DesktopOpener, AFilesFailureSaysWhetherTheFileIsMissingOrNothingOpensIt) {
    ScriptFolder folder;
    // Both calls pass this same address and the file is never created, so the different answers
    // come from the scripts' exit 2 and exit 3.
    const QUrl file = QUrl::fromLocalFile(folder.path(QStringLiteral("show.pdf")));
    EXPECT_EQ(DesktopOpener::execute(file, {.program = folder.script(QStringLiteral("gone"), "exit 2")}),
              QStringLiteral("This file does not exist."));
    EXPECT_EQ(DesktopOpener::execute(file, {.program = folder.script(QStringLiteral("none"), "exit 3")}),
              QStringLiteral("No application could open this file. Choose one for this kind of file in your "
                             "desktop\u2019s settings."));
}

TEST(DesktopOpener, AFileIsHandedOverByItsPath) {
    ScriptFolder folder;
    // The script writes its first argument beside itself, with no added line end, so the bytes can
    // be compared exactly.
    const QString opener = folder.script(QStringLiteral("opener"), "printf %s \"$1\" > \"$(dirname \"$0\")/given\"");
    const QString document = folder.file(QStringLiteral("notes -x.txt"), "hello");
    EXPECT_EQ(DesktopOpener::execute(QUrl::fromLocalFile(document), {.program = opener}), std::nullopt);
    // A local file arrives as a plain path in one argument, not as a file address with its blank
    // encoded.
    EXPECT_EQ(folder.read(QStringLiteral("given")), document.toUtf8());
}

// Some openers wait for the application they started: one still running at the limit has handed the item over,
// and it is left running.
TEST(DesktopOpener, AnOpenerStillRunningAtTheLimitHasOpenedAndIsNotKilled) {
    ScriptFolder folder;
    const QString done = folder.path(QStringLiteral("done"));
    // The script sleeps ten times as long as the 50 ms limit, so execute must answer before it is
    // done; the file it creates afterwards proves that it lived on.
    const QString opener = folder.script(QStringLiteral("opener"), "sleep 0.5; touch '" + done.toUtf8() + "'");
    EXPECT_EQ(DesktopOpener::execute(QUrl(QStringLiteral("https://example.com")), {.program = opener, .limit = 50ms}),
              std::nullopt);
    bool finished = false;
    // Polls up to 500 times at 10 ms, about five seconds, to allow for a loaded machine.
    for (int i = 0; i < 500 && !finished; ++i) {
        finished = QFileInfo::exists(done);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(finished) << "the opener was stopped";
}

TEST(DesktopOpener, AMissingOpenerOrAnItemReadAsAnOptionIsRefused) {
    ScriptFolder folder;
    const QString missing = folder.path(QStringLiteral("no-opener"));
    EXPECT_EQ(DesktopOpener::execute(QUrl(QStringLiteral("https://example.com")), {.program = missing}),
              QStringLiteral("The program “%1” does not exist on this system.").arg(missing));
    // This script would succeed, so an answer can only mean that the item itself was refused.
    const QString opener = folder.script(QStringLiteral("opener"), "exit 0");
    EXPECT_TRUE(DesktopOpener::execute(QUrl(QStringLiteral("-x")), {.program = opener}));
}

} // namespace
