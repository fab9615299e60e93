// Which application a window of a LibreOffice process belongs to, as a desktop with Impress presenting on one or two
// monitors lists them (the classes are those LibreOffice 7.4 gives its windows with the X11 and the GTK 3 toolkits).

#include "Platform/Xdg/WindowOwnership.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using Client = LabelledWindow;
using WindowOwnership::Identity;

constexpr pid_t office = 4242;

Client window(std::uint32_t id, const char* instance, const char* wmClass, bool iconic = false) {
    return {.window = id,
            .pid = office,
            .instance = QString::fromLatin1(instance),
            .wmClass = QString::fromLatin1(wmClass),
            .iconic = iconic};
}

// LibreOffice's entries as Debian installs them: each module names its editor windows, and the XSLT filter entry,
// without a StartupWMClass, runs the same program.
const std::vector<Identity> identities{
    {QStringLiteral("libreoffice-xsltfilter"), QStringLiteral("XSLT based filters"), {}, QStringLiteral("libreoffice")},
    {QStringLiteral("libreoffice-writer"), QStringLiteral("LibreOffice Writer"), QStringLiteral("libreoffice-writer"),
     QStringLiteral("libreoffice")},
    {QStringLiteral("libreoffice-impress"), QStringLiteral("LibreOffice Impress"),
     QStringLiteral("libreoffice-impress"), QStringLiteral("libreoffice")},
};
const WindowOwnership::ProcessNames names{QStringLiteral("soffice.bin"), QStringLiteral("soffice.bin")};

const Client editor = window(1, "libreoffice", "libreoffice-impress");
const Client slideShow = window(2, "libreoffice", "LibreOffice 7.4"); // "Presenting: deck", full screen
const Client console = window(3, "libreoffice", "LibreOffice 7.4");   // "deck.odp - LibreOffice Impress", full screen
const Client gtkSlideShow = window(4, "soffice", "Soffice");
const Client writer = window(5, "libreoffice", "libreoffice-writer");

struct FrontCase {
    const char* name;
    Client active;
    std::vector<Client> windows; // front first
    const char* application;
};

void PrintTo(const FrontCase& c, std::ostream* out) {
    *out << c.name;
}

class FrontApplication : public ::testing::TestWithParam<FrontCase> {};

TEST_P(FrontApplication, IsTheOneTheWindowInFrontGoesWith) {
    const FrontCase& c = GetParam();
    const auto index = WindowOwnership::frontIdentity(c.active, c.windows, identities, names);
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(identities[*index].id, QString::fromLatin1(c.application));
}

INSTANTIATE_TEST_SUITE_P(
    LibreOffice, FrontApplication,
    ::testing::Values(
        FrontCase{"EditorInFront", editor, {editor}, "libreoffice-impress"},
        FrontCase{"SlideShowOnOneMonitor", slideShow, {slideShow, editor}, "libreoffice-impress"},
        FrontCase{"PresenterConsoleOnTwoMonitors", console, {console, slideShow, editor}, "libreoffice-impress"},
        FrontCase{"GtkSlideShow", gtkSlideShow, {gtkSlideShow, editor}, "libreoffice-impress"},
        FrontCase{"WriterInFrontOfImpress", writer, {writer, editor}, "libreoffice-writer"},
        FrontCase{"ImpressInFrontOfWriter", editor, {editor, writer}, "libreoffice-impress"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowOwnership, AProcessIsTheApplicationItsFrontmostNamedWindowNames) {
    const auto presenting = WindowOwnership::processIdentity({console, slideShow, editor}, identities, names);
    ASSERT_TRUE(presenting.has_value());
    EXPECT_EQ(identities[*presenting].id, "libreoffice-impress");
    // With no window naming an application by class, the program's name decides as before.
    const auto unnamed = WindowOwnership::processIdentity({slideShow}, identities, names);
    ASSERT_TRUE(unnamed.has_value());
    EXPECT_EQ(identities[*unnamed].id, "libreoffice-xsltfilter");
    EXPECT_FALSE(WindowOwnership::processIdentity({gtkSlideShow}, identities, names).has_value());
}

TEST(WindowOwnership, ImpressOwnsItsEditorsButNotTheSlideShowTheConsoleOrWriter) {
    const Identity& impress = identities[2];
    EXPECT_TRUE(WindowOwnership::owns(impress, editor));
    for (const Client& other : {slideShow, console, gtkSlideShow, writer})
        EXPECT_FALSE(WindowOwnership::owns(impress, other)) << other.window;
    // An application named by its program owns every window of its process.
    EXPECT_TRUE(WindowOwnership::owns(identities[0], slideShow));
    // Activation brings the slide show and the console forward with Impress, but not a Writer document.
    for (const Client& along : {editor, slideShow, console, gtkSlideShow})
        EXPECT_TRUE(WindowOwnership::goesWith(impress, along, identities)) << along.window;
    EXPECT_FALSE(WindowOwnership::goesWith(impress, writer, identities));
}

// A process this program started from an entry without a StartupWMClass (a wrapper run through `env` or a script)
// is that entry's, before any entry its program's name would give, unless a window of it carries an entry's
// StartupWMClass: an application of its own keeps its windows. A start names no entry that has a class of its own.
TEST(WindowOwnership, AProcessStartedFromAnEntryWithoutAClassIsThatEntrysUnlessAWindowNamesAnother) {
    std::vector<Identity> withWrapper = identities;
    withWrapper.push_back(
        {QStringLiteral("org.example.PlainOffice"), QStringLiteral("Plain Office"), {}, QStringLiteral("libreoffice")});
    WindowOwnership::ProcessNames launched = names;
    launched.launchedAs = QStringLiteral("org.example.PlainOffice");
    EXPECT_EQ(WindowOwnership::processIdentity({slideShow}, withWrapper, launched), 3u);
    EXPECT_EQ(WindowOwnership::frontIdentity(slideShow, {slideShow}, withWrapper, launched), 3u);
    EXPECT_EQ(WindowOwnership::processIdentity({slideShow}, withWrapper, names), 0u);
    EXPECT_EQ(WindowOwnership::processIdentity({writer}, withWrapper, launched), 1u);
    EXPECT_TRUE(WindowOwnership::isLaunchOf(withWrapper[3], launched));
    launched.launchedAs = QStringLiteral("libreoffice-impress");
    EXPECT_FALSE(WindowOwnership::isLaunchOf(withWrapper[2], launched));
    EXPECT_EQ(WindowOwnership::frontIdentity(writer, {writer, editor}, withWrapper, launched), 1u);
}

// Two entries that hand python3 scripts of their own: a process is the one whose script it runs, named by its program
// or by a window class that names the interpreter alike, and neither while it runs another script.
TEST(WindowOwnership, AnInterpretersProcessIsTheEntryWhoseScriptItRuns) {
    const std::vector<Identity> programs{
        {QStringLiteral("python3.11"), QStringLiteral("Python (v3.11)"), {}, QStringLiteral("python3.11")},
        {QStringLiteral("org.example.Clock"),
         QStringLiteral("Clock"),
         {},
         QStringLiteral("python3"),
         {QStringLiteral("/opt/clock.py")}},
        {QStringLiteral("org.example.Timer"),
         QStringLiteral("Timer"),
         {},
         QStringLiteral("python3"),
         {QStringLiteral("/opt/timer.py")}},
    };
    const auto running = [](const char* script) {
        return WindowOwnership::ProcessNames{QStringLiteral("python3"),
                                             QStringLiteral("python3.11"),
                                             {QStringLiteral("/usr/bin/python3"), QString::fromLatin1(script)}};
    };
    const Client gtk{
        .window = 7, .pid = 77, .instance = QStringLiteral("timer.py"), .wmClass = QStringLiteral("Timer.py")};
    const Client tk{
        .window = 8, .pid = 78, .instance = QStringLiteral("python3"), .wmClass = QStringLiteral("python3")};
    EXPECT_EQ(WindowOwnership::processIdentity({gtk}, programs, running("/opt/timer.py")), 2u);
    EXPECT_EQ(WindowOwnership::processIdentity({tk}, programs, running("/opt/timer.py")), 2u);
    EXPECT_EQ(WindowOwnership::processIdentity({tk}, programs, running("/opt/clock.py")), 1u);
    // Another script's process is the interpreter's own entry's, as any program it runs.
    EXPECT_EQ(WindowOwnership::processIdentity({gtk}, programs, running("/opt/other.py")), 0u);
    EXPECT_FALSE(WindowOwnership::namesByProgram(programs[1], tk, running("/opt/timer.py")));
}

} // namespace
