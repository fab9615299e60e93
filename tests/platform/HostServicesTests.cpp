/*
 * Checks the host services: null services and XdgApplications that answer "not available", the
 * autostart entry that XdgAutostart writes and removes, and what platform() returns while a
 * FakeDesktop is alive. The autostart tests work on real files in a temporary folder and follow
 * one entry from disabled to enabled and back. A FakeDesktop takes over platform() when it is
 * built and gives back the previous one when it is destroyed, so the nested scopes here unwind in
 * reverse order.
 */
#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"

#include "Platform/Null/NullAccessibility.hpp"
#include "Platform/Null/NullClipboard.hpp"
#include "Platform/Null/NullDisplayServer.hpp"
#include "Platform/Null/NullKeyboard.hpp"
#include "Platform/Null/NullMaskSurface.hpp"
#include "Platform/PlatformError.hpp"
#include "Platform/Xdg/XdgApplications.hpp"
#include "Platform/Xdg/XdgAutostart.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What the host answers where this system has no such service, in the form callers expect.
TEST(HostServices, AnswerNotAvailableInTheFormTheirCallersExpect) {
    EXPECT_FALSE(NullAccessibility().isEnabled());
    EXPECT_TRUE(NullKeyboard().unavailableReason().has_value());
    EXPECT_EQ(NullDisplayServer().windowList(), std::vector<WindowInfo>{});
    EXPECT_EQ(NullMaskSurface().createPanel(1, QRectF(0, 0, 1920, 1080), "mask"), nullptr);
    EXPECT_FALSE(NullClipboard().copyText("x"));

    XdgApplications workspace;
    EXPECT_TRUE(workspace.runningApplications("com.spotify.client").empty());
    EXPECT_EQ(workspace.activeApplication(), nullptr);
    EXPECT_EQ(workspace.applicationLocation("com.apple.iWork.Keynote"), std::nullopt);
    EXPECT_EQ(workspace.openUrl(QUrl("https://example.com")),
              "Opening files and web addresses is not available without a desktop session.");
    // openUrl returns its failure as text, while launching throws PlatformError; the failure
    // recorded after the call catches a launch that returns normally.
    try {
        runTask(workspace.openApplication("/Applications/Spotify.app", false));
        ADD_FAILURE() << "launching succeeded";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.message(), "Launching applications is not available on this system.");
    }
}

struct ExecCase {
    const char* name;
    QString program;
    QString exec;
    friend void PrintTo(const ExecCase& value, std::ostream* out) { *out << value.name; }
};

class LoginItemExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(LoginItemExec, QuotesAndEscapesTheProgram) {
    EXPECT_EQ(XdgAutostart::execValue(GetParam().program), GetParam().exec);
}

// An entry is read through two layers of escaping, so both are applied here. A quote, dollar sign
// or backtick gets one backslash for the quoting, which the string layer doubles: a"b becomes
// a\\"b in the file. A backslash becomes two and then four. A percent sign is doubled because a
// single one starts a field code; a blank needs nothing beyond the outer quotes.
INSTANTIATE_TEST_SUITE_P(Programs, LoginItemExec,
                         ::testing::Values(ExecCase{"plain", "/usr/bin/quorvel", "\"/usr/bin/quorvel\""},
                                           ExecCase{"blank", "/opt/my apps/quorvel", "\"/opt/my apps/quorvel\""},
                                           ExecCase{"quoteAndDollar", "/tmp/a\"b$c`d", "\"/tmp/a\\\\\"b\\\\$c\\\\`d\""},
                                           ExecCase{"backslash", "/tmp/a\\b", "\"/tmp/a\\\\\\\\b\""},
                                           ExecCase{"fieldCode", "/tmp/100%/quorvel", "\"/tmp/100%%/quorvel\""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XdgAutostart, RegisterWritesAnAutostartEntryAndUnregisterRemovesIt) {
    QTemporaryDir folder;
    // The autostart folder does not exist yet, so enable has to create it.
    const QString entry = folder.path() + "/autostart/quorvel.desktop";
    XdgAutostart items(entry, "/opt/Quorvel/quorvel");
    EXPECT_EQ(items.status(), Autostart::Status::disabled);
    ASSERT_EQ(items.enable(), std::nullopt);
    EXPECT_EQ(items.status(), Autostart::Status::enabled);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    // The line breaks on both sides prove that Exec is a whole line of its own.
    EXPECT_TRUE(text.contains("\nExec=\"/opt/Quorvel/quorvel\"\n"));
    file.close();
    ASSERT_EQ(items.disable(), std::nullopt);
    EXPECT_EQ(items.status(), Autostart::Status::disabled);
    EXPECT_EQ(items.disable(), std::nullopt); // already gone is fine
}

TEST(XdgAutostart, AHiddenEntryCountsAsNotRegistered) {
    QTemporaryDir folder;
    const QString entry = folder.path() + "/quorvel.desktop";
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The entry exists and names a program, so its presence alone must not count as enabled;
    // Hidden=true overrules it.
    file.write("[Desktop Entry]\nType=Application\nExec=quorvel\nHidden=true\n");
    file.close();
    EXPECT_EQ(XdgAutostart(entry, "/usr/bin/quorvel").status(), Autostart::Status::disabled);
}

TEST(XdgAutostart, AProgramPathWithALineBreakIsRefused) {
    QTemporaryDir folder;
    // Written out as it stands, this path would end its line early and add a second Exec key to
    // the entry.
    XdgAutostart items(folder.path() + "/quorvel.desktop", "/tmp/evil\nExec=rm");
    EXPECT_EQ(items.enable(), "Could not add the autostart entry " + folder.path() +
                                  "/quorvel.desktop: the program's path contains a line break.");
    EXPECT_FALSE(QFile::exists(folder.path() + "/quorvel.desktop"));
}

} // namespace

namespace {

TEST(Platform, AFakeDesktopIsThePlatformForItsScopeOnly) {
    // Addresses are compared from here on, so the checks tell one service object from another, and
    // this one must come back at the end.
    Clock* const host = &platform().clock();
    EXPECT_EQ(dynamic_cast<FakeClock*>(host), nullptr);
    {
        FakeDesktop outer;
        EXPECT_EQ(&platform().clock(), &outer.clock());
        {
            FakeDesktop inner;
            EXPECT_EQ(&platform().applications(), &inner.applications());
        }
        // The end of the inner scope brings back the outer fake, not the host.
        EXPECT_EQ(&platform().applications(), &outer.applications());
    }
    EXPECT_EQ(&platform().clock(), host);
}

} // namespace
