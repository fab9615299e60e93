/*
 * Checks how desktop entries are parsed, how Exec lines become argument lists, which entries count
 * as applications, and how they are found, named and started from the XDG application folders. The
 * first tests pass text straight to DesktopEntry; those on XdgFolders write entry files into
 * `home` and `system` and then ask DesktopEntries or XdgApplications about them. An Exec line goes
 * through two stages: parse undoes the file format's string escapes, and arguments then splits,
 * unquotes and deals with the field codes. In the argument tables std::nullopt stands for a line
 * that is refused, which differs from an empty argument.
 */
#include "Platform/Xdg/DesktopEntry.hpp"
#include "Platform/Xdg/XdgApplications.hpp"
#include "support/XdgFolders.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ArgumentsCase {
    // Becomes part of the test's name, so it has to be unique in its table and made of letters and
    // digits.
    const char* name;
    QString exec;
    // No value when the line cannot be run: a quote left open, an unknown or lone percent sign, or
    // no program left after the codes are dropped.
    std::optional<QStringList> arguments;
    // Lets gtest name the failing case; it has no readable form of its own for the Qt members.
    friend void PrintTo(const ArgumentsCase& value, std::ostream* out) { *out << value.name; }
};

class DesktopExec : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(DesktopExec, SplitsUnquotesAndDropsFieldCodes) {
    // No items are passed here, so the field codes simply go. One that stands alone leaves no
    // argument behind, while "--file=%f" keeps its other part as "--file=".
    EXPECT_EQ(DesktopEntry::arguments(GetParam().exec), GetParam().arguments);
}

// Inside quotes a backslash is removed before a quote, dollar sign, backtick or backslash, so
// quotedEscapes comes out with those four characters bare. Quotes may open in the middle of an
// argument: --name="two words" is one argument. A quoted nothing is still an argument, whereas a
// bare %U leaves no program and is refused. No shell takes part, so $HOME, the semicolon and what
// follows it stay plain text, and 100%% becomes 100%.
INSTANTIATE_TEST_SUITE_P(
    Lines, DesktopExec,
    ::testing::Values(
        ArgumentsCase{"plain", "gedit", QStringList{"gedit"}},
        ArgumentsCase{"fileCodeAlone", "gedit %F", QStringList{"gedit"}},
        ArgumentsCase{"urlCodeBetween", "firefox-esr %u --new-window", QStringList{"firefox-esr", "--new-window"}},
        ArgumentsCase{"everyCode", "app %f %F %u %U %d %D %n %N %i %c %k %v %m", QStringList{"app"}},
        ArgumentsCase{"codeInsideArgument", "app --file=%f", QStringList{"app", "--file="}},
        ArgumentsCase{"percentKept", "app 100%%", QStringList{"app", "100%"}},
        ArgumentsCase{"quotedBlank", "\"/opt/My App/run\" --x", QStringList{"/opt/My App/run", "--x"}},
        ArgumentsCase{"quotedEscapes", R"("a\"b\$c\`d\\e")", QStringList{R"(a"b$c`d\e)"}},
        ArgumentsCase{"emptyQuoted", "app \"\"", QStringList{"app", ""}},
        ArgumentsCase{"joinedQuotes", "app --name=\"two words\"", QStringList{"app", "--name=two words"}},
        ArgumentsCase{"runsOfBlanks", "  app    -a   ", QStringList{"app", "-a"}},
        ArgumentsCase{"reservedTakenAsWritten", "sh -c \"echo $HOME; rm x\"",
                      QStringList{"sh", "-c", "echo $HOME; rm x"}},
        ArgumentsCase{"shellSeparatorIsAnArgument", "app ; rm -rf x", QStringList{"app", ";", "rm", "-rf", "x"}},
        ArgumentsCase{"openQuote", "app \"unterminated", std::nullopt},
        ArgumentsCase{"unknownCode", "app %x", std::nullopt}, ArgumentsCase{"lonePercent", "app %", std::nullopt},
        ArgumentsCase{"onlyCodes", "%U", std::nullopt}, ArgumentsCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct ItemsCase {
    const char* name;
    QString exec;
    QList<QUrl> items;
    // No value when items are given but the line has no code that could take them.
    std::optional<QStringList> arguments;
    friend void PrintTo(const ItemsCase& value, std::ostream* out) { *out << value.name; }
};

class DesktopExecItems : public ::testing::TestWithParam<ItemsCase> {};

TEST_P(DesktopExecItems, PutsTheItemsWhereTheFieldCodesStand) {
    EXPECT_EQ(DesktopEntry::arguments(GetParam().exec, GetParam().items), GetParam().arguments);
}

// The blanks tell the two forms apart: %f gives the plain path, %u the address with %20.
const QUrl file = QUrl::fromLocalFile("/tmp/My Slides.pdf");
// The blank in the query has to reach the program encoded, as c%20d.
const QUrl web("https://example.com/a?b=c d");

// %F turns two files into two arguments, and a code inside an argument is filled in on the spot.
// Of two codes only the first receives the item and the second disappears, so the file is not
// handed over twice. %i is dropped even when items are given. A line without a place for the item
// is refused, since the program would otherwise start without what the user wanted opened.
INSTANTIATE_TEST_SUITE_P(
    Items, DesktopExecItems,
    ::testing::Values(
        ItemsCase{"filePath", "viewer %f", {file}, QStringList{"viewer", "/tmp/My Slides.pdf"}},
        ItemsCase{"fileUrl", "viewer %u", {file}, QStringList{"viewer", "file:///tmp/My%20Slides.pdf"}},
        ItemsCase{"webUrl", "browser %U --x", {web}, QStringList{"browser", "https://example.com/a?b=c%20d", "--x"}},
        ItemsCase{"everyFile",
                  "viewer %F",
                  {file, QUrl::fromLocalFile("/tmp/b")},
                  QStringList{"viewer", "/tmp/My Slides.pdf", "/tmp/b"}},
        ItemsCase{"insideAnArgument", "viewer --open=%f", {file}, QStringList{"viewer", "--open=/tmp/My Slides.pdf"}},
        ItemsCase{"onlyTheFirstCode", "viewer %f %f", {file}, QStringList{"viewer", "/tmp/My Slides.pdf"}},
        ItemsCase{"iconDropped", "viewer %i %f", {file}, QStringList{"viewer", "/tmp/My Slides.pdf"}},
        ItemsCase{"noPlaceForTheItem", "viewer", {file}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExecutableCase {
    const char* name;
    QString exec;
    // The program's file name without its folder, or empty when the line names none.
    QString executable;
    friend void PrintTo(const ExecutableCase& value, std::ostream* out) { *out << value.name; }
};

class DesktopExecutable : public ::testing::TestWithParam<ExecutableCase> {};

TEST_P(DesktopExecutable, NamesTheProgramItRuns) {
    EXPECT_EQ(DesktopEntry::executableName(GetParam().exec), GetParam().executable);
}

// In the env case both env and the assignment GDK_BACKEND=x11 are skipped, and /usr/bin/mpv is cut
// down to mpv. After "env A=1" nothing is left to name, so the result is empty, as it is for a
// line that cannot be split.
INSTANTIATE_TEST_SUITE_P(Lines, DesktopExecutable,
                         ::testing::Values(ExecutableCase{"plain", "gedit %U", "gedit"},
                                           ExecutableCase{"path", "\"/opt/My App/bin/run\" -x", "run"},
                                           ExecutableCase{"env", "env GDK_BACKEND=x11 /usr/bin/mpv %U", "mpv"},
                                           ExecutableCase{"envAlone", "env A=1", ""},
                                           ExecutableCase{"malformed", "app \"open", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopEntryParse, ReadsItsOwnGroupWithStringEscapesAndLocalisedNames) {
    // Action groups stand before and after the entry's own group with a Name, Exec and Icon that
    // must not leak into it. Blanks around the equals sign are allowed, and of two equal keys the
    // first counts.
    const DesktopEntry entry = DesktopEntry::parse("# comment\n"
                                                   "[Desktop Action New]\nName=Not this\nExec=other\n"
                                                   "[Desktop Entry]\n"
                                                   "Type = Application\n"
                                                   "Name=Text Editor\n"
                                                   "Name[de]=Texteditor\n"
                                                   "Name[de_AT]=Texteditor (AT)\n"
                                                   "Name=Shadowed by the first\n"
                                                   "Icon=org.example.Editor\n"
                                                   "Exec=\"/opt/Edit\\sor/edit\" %F\n"
                                                   "StartupWMClass=Editor-Main\n"
                                                   "NoDisplay=true\n"
                                                   "Hidden=false\n"
                                                   "[Desktop Action Other]\nIcon=nope\n",
                                                   "de_DE.UTF-8");
    EXPECT_EQ(entry.type, "Application");
    // The encoding is cut from de_DE.UTF-8. There is no Name[de_DE], so the plain language de is
    // next; Name[de_AT] belongs to another country and is passed over.
    EXPECT_EQ(entry.name, "Texteditor");
    EXPECT_EQ(entry.icon, "org.example.Editor");
    // parse turns \s into a blank but leaves the quotes and %F alone. They belong to the second
    // stage, where the quotes keep the path with its blank together as one argument.
    EXPECT_EQ(entry.exec, "\"/opt/Edit or/edit\" %F");
    EXPECT_EQ(DesktopEntry::arguments(entry.exec), QStringList{"/opt/Edit or/edit"});
    EXPECT_EQ(entry.startupWMClass, "Editor-Main");
    EXPECT_TRUE(entry.noDisplay);
    EXPECT_FALSE(entry.hidden);
    EXPECT_TRUE(entry.isApplication());
    // NoDisplay takes the entry off the list without making it less of an application.
    EXPECT_FALSE(entry.isListed());

    // A match on language and country beats the plain name; for fr_FR nothing matches and the
    // plain name stays.
    EXPECT_EQ(DesktopEntry::parse("[Desktop Entry]\nName=A\nName[de_AT]=B\n", "de_AT").name, "B");
    EXPECT_EQ(DesktopEntry::parse("[Desktop Entry]\nName=A\nName[de_AT]=B\n", "fr_FR").name, "A");
}

struct KindCase {
    const char* name;
    QByteArray text;
    // Expects Type=Application, an Exec line and no Hidden=true.
    bool application;
    // The narrower question: an entry that is listed is also an application, but not the other way
    // round.
    bool listed;
    friend void PrintTo(const KindCase& value, std::ostream* out) { *out << value.name; }
};

class DesktopEntryKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(DesktopEntryKind, CountsAsAnApplicationOnlyWhenItIsOne) {
    const DesktopEntry entry = DesktopEntry::parse("[Desktop Entry]\n" + GetParam().text, "C");
    EXPECT_EQ(entry.isApplication(), GetParam().application);
    EXPECT_EQ(entry.isListed(), GetParam().listed);
}

// Hidden=true takes away both answers, as if the entry had been deleted, while NoDisplay only
// takes it off the list. TryExec is really looked up: sh is found by its name, and an entry whose
// TryExec program does not exist stays an application but is not listed.
INSTANTIATE_TEST_SUITE_P(
    Entries, DesktopEntryKind,
    ::testing::Values(KindCase{"application", "Type=Application\nName=A\nExec=a\n", true, true},
                      KindCase{"link", "Type=Link\nName=A\nURL=https://example.com\n", false, false},
                      KindCase{"noType", "Name=A\nExec=a\n", false, false},
                      KindCase{"noExec", "Type=Application\nName=A\n", false, false},
                      KindCase{"hidden", "Type=Application\nName=A\nExec=a\nHidden=true\n", false, false},
                      KindCase{"noDisplay", "Type=Application\nName=A\nExec=a\nNoDisplay=true\n", true, false},
                      KindCase{"tryExecFound", "Type=Application\nName=A\nExec=a\nTryExec=sh\n", true, true},
                      KindCase{"tryExecMissing", "Type=Application\nExec=a\nTryExec=/nonexistent/quorvel-x\n", true,
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XdgFolders, IdentifiersFollowTheFolderPrecedenceAndSubfolders) {
    const QString user = entry(home, "org.example.Edit", "Type=Application\nName=Mine\nExec=edit\n");
    // The same identifier in both folders: the lookup below has to return the user's file and not
    // this one.
    entry(system, "org.example.Edit", "Type=Application\nName=System\nExec=edit\n");
    const QString nested = entry(system, "kde/viewer", "Type=Application\nName=Viewer\nExec=view\n");
    // A hidden entry in the user's folder also blocks the system's entry of that identifier. The
    // search must stop here and not go on to the visible one in `system`.
    entry(home, "gone", "Type=Application\nName=Gone\nExec=gone\nHidden=true\n");
    entry(system, "gone", "Type=Application\nName=Gone\nExec=gone\n");
    entry(system, "link", "Type=Link\nName=Link\nURL=https://example.com\n");
    const QStringList folders = DesktopEntries::applicationFolders();
    // The order of this list is the precedence, so the user's folder has to come first.
    ASSERT_EQ(folders, (QStringList{home, system}));

    EXPECT_EQ(DesktopEntries::identifier(user, folders), "org.example.Edit");
    // The identifier is the path below the application folder with slashes turned into dashes, so
    // kde/viewer.desktop becomes kde-viewer. The lookup further down has to find the way back from
    // the dash to the subfolder.
    EXPECT_EQ(DesktopEntries::identifier(nested, folders), "kde-viewer");
    EXPECT_EQ(DesktopEntries::identifier("/tmp/elsewhere.desktop", folders), std::nullopt);
    // Being in an application folder is not enough; the file also has to be a .desktop file.
    EXPECT_EQ(DesktopEntries::identifier(home + "/notes.txt", folders), std::nullopt);

    XdgApplications workspace;
    EXPECT_EQ(workspace.applicationLocation("org.example.Edit"), user);
    EXPECT_EQ(workspace.applicationLocation("kde-viewer"), nested);
    EXPECT_EQ(workspace.applicationLocation("gone"), std::nullopt);
    EXPECT_EQ(workspace.applicationLocation("link"), std::nullopt);
    EXPECT_EQ(workspace.applicationLocation("missing"), std::nullopt);
    EXPECT_EQ(workspace.applicationLocation("../system/applications/link"), std::nullopt);
    EXPECT_EQ(workspace.applicationLocation(""), std::nullopt);
}

TEST_F(XdgFolders, TheNameIsTheEntrysOwnElseTheLocations) {
    const QString named = entry(home, "org.example.Calc", "Type=Application\nName=Calculator\nExec=calc\n");
    const QString unnamed = entry(home, "org.example.Bare", "Type=Application\nExec=bare\n");
    XdgApplications workspace;
    EXPECT_EQ(workspace.applicationName(named), "Calculator");
    // Without a Name the file's own name serves, less its .desktop ending.
    EXPECT_EQ(workspace.applicationName(unnamed), "org.example.Bare");
    // The path is no desktop entry, so the name comes from the path alone: the closing slash and
    // the .app ending are dropped.
    EXPECT_EQ(workspace.applicationName("/Applications/Stage Cues.app/"), "Stage Cues");
}

// Spotify's package, Flatpak or Snap: whichever is installed is the program's "com.spotify.client".
TEST_F(XdgFolders, SpotifysEntriesAreItsOneIdentifier) {
    XdgApplications workspace;
    // Nothing is installed yet, so the shared identifier leads nowhere.
    EXPECT_EQ(workspace.applicationLocation("com.spotify.client"), std::nullopt);
    const QString snap = entry(system, "spotify_spotify", "Type=Application\nName=Spotify\nExec=spotify\n");
    EXPECT_EQ(workspace.applicationLocation("com.spotify.client"), snap);
    const QString package = entry(system, "spotify", "Type=Application\nName=Spotify\nExec=spotify %U\n");
    // With both entries present the plain "spotify" goes before "spotify_spotify". The same
    // workspace object is asked again after each new file, so an answer remembered from an earlier
    // call would fail here.
    EXPECT_EQ(workspace.applicationLocation("com.spotify.client"), package);
    // The file's own name keeps working next to the shared identifier.
    EXPECT_EQ(workspace.applicationLocation("spotify"), package);

    const QStringList folders = DesktopEntries::applicationFolders();
    EXPECT_EQ(DesktopEntries::identifier(package, folders), "com.spotify.client");
    // The way back agrees with the lookup: either file gives the one identifier, whichever the
    // lookup would prefer.
    EXPECT_EQ(DesktopEntries::identifier(snap, folders), "com.spotify.client");
    const QString other = entry(home, "spotify-tui", "Type=Application\nName=Terminal\nExec=spt\n");
    // The whole name has to match, so an entry that merely begins the same way keeps its own
    // identifier.
    EXPECT_EQ(DesktopEntries::identifier(other, folders), "spotify-tui");
}

TEST_F(XdgFolders, TheIconIsTheEntrysOwn) {
    const QString themed = entry(home, "themed", "Type=Application\nName=T\nExec=t\nIcon=accessories-text-editor\n");
    const QString file = entry(home, "file", "Type=Application\nName=F\nExec=f\nIcon=/opt/f/icon.png\n");
    const QString none = entry(home, "none", "Type=Application\nName=N\nExec=n\n");
    XdgApplications workspace;
    // The Icon value comes back as written, here the name of a themed icon and in the next check
    // an absolute path, so a caller has to be ready for both.
    EXPECT_EQ(workspace.applicationIcon(themed), "accessories-text-editor");
    EXPECT_EQ(workspace.applicationIcon(file), "/opt/f/icon.png");
    // An entry without an Icon, a file that does not exist and a path that is no desktop entry all
    // give no value and not an empty string.
    EXPECT_EQ(workspace.applicationIcon(none), std::nullopt);
    EXPECT_EQ(workspace.applicationIcon(home + "/missing.desktop"), std::nullopt);
    EXPECT_EQ(workspace.applicationIcon("/Applications/Keynote.app"), std::nullopt);
}

struct StartCase {
    const char* name;
    QByteArray keys;
    QList<QUrl> items;
    // "{path}" stands for the entry's file; a sentence ending in ": " is the start of the system's own.
    std::optional<QString> failure;
    friend void PrintTo(const StartCase& value, std::ostream* out) { *out << value.name; }
};

// XdgFolders is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class EntryStart : public XdgFolders, public ::testing::WithParamInterface<StartCase> {};

TEST_P(EntryStart, SaysWhyAnEntryCannotBeRun) {
    const QString path = entry(home, "org.example.Start", GetParam().keys);
    const auto failure = DesktopEntries::start(path, GetParam().items);
    // The case without a failure really starts the program `true`; no value means that the start
    // worked.
    if (!GetParam().failure) {
        EXPECT_EQ(failure, std::nullopt);
        return;
    }
    ASSERT_TRUE(failure.has_value());
    // The table is built before the fixture has a folder, so the entry's path can only be filled
    // in here.
    const QString expected = QString(*GetParam().failure).replace(QStringLiteral("{path}"), path);
    // The system's own words follow the colon and may differ between machines, so only the part
    // before them is compared.
    if (expected.endsWith(QStringLiteral(": ")))
        EXPECT_TRUE(failure->startsWith(expected)) << failure->toStdString();
    else
        EXPECT_EQ(*failure, expected);
}

// A message calls the entry by its Name, or by its file name when it has none, which gives
// "org.example.Start" for the unnamed one. Its Exec=%U leaves no program once the code is dropped,
// so it fails with the same sentence as the open quote. An item without a field code to take it
// has a message of its own, and only the program that does not exist brings in the system's
// reason.
INSTANTIATE_TEST_SUITE_P(
    Entries, EntryStart,
    ::testing::Values(
        StartCase{"runs", "Type=Application\nName=True\nExec=true\n", {}, std::nullopt},
        StartCase{"notAnApplication", "Type=Link\nName=Site\nURL=https://example.com\n", {},
                  QStringLiteral("The application at {path} cannot be read.")},
        StartCase{"unreadableCommandLine", "Type=Application\nName=Broken\nExec=app \"unterminated\n", {},
                  QStringLiteral("Broken has no command line that can be run.")},
        StartCase{"unnamedIsItsFile", "Type=Application\nExec=%U\n", {},
                  QStringLiteral("org.example.Start has no command line that can be run.")},
        StartCase{"noPlaceForTheItem", "Type=Application\nName=Viewer\nExec=viewer\n",
                  {QUrl(QStringLiteral("file:///tmp/notes.txt"))},
                  QStringLiteral("Viewer does not open files or web addresses.")},
        StartCase{"missingProgram", "Type=Application\nName=Gone\nExec=/nonexistent/quorvel-gone\n", {},
                  QStringLiteral("Gone could not be started: ")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
