/*
 * Runs the application scan, the lookup by identifier and the loading of commands against files
 * written into temporary folders. A scan takes its folders in order, keeps the first entry of each
 * identifier and sorts the result by name. Lookup goes through the applications installed in the
 * fake desktop and accepts only a desktop entry whose own identifier is the one asked for.
 * Commands come from a separate dictionary file named in the application's record, so the tests
 * can change that file without touching the entry.
 */
#include "Executors/AppDiscovery.hpp"
#include "Platform/PlatformError.hpp"
#include "VarnelCore/Mappings.hpp"
#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"
#include "support/XdgFolders.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Desktop entries in application folders of a temporary folder, each scan given its own folders.
class EntryTree : public XdgFolders {
protected:
    QString path(const QString& relative) const { return root.filePath(relative); }

    // An application entry at `relative` (without ".desktop"); no name gives none.
    QString app(const QString& relative, const QString& name = {}) const {
        // A null name leaves the Name key out, and the scan then names the application after its
        // identifier, as with "plain" below.
        QByteArray keys = "Type=Application\nExec=run\n";
        if (!name.isNull())
            keys += "Name=" + name.toUtf8() + "\n";
        return entry(root.path(), relative, keys);
    }

    // Creates the folders on the way and replaces whatever the file held, which lets a test
    // rewrite one dictionary in several states. The ASSERT leaves only this helper when the file
    // cannot be opened; the calling test goes on.
    static void write(const QString& file, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    static QStringList names(const QList<AutomationApp>& apps) {
        QStringList result;
        for (const auto& app : apps)
            result.append(app.name);
        return result;
    }
};

} // namespace

// The folder Missing was never created and is passed over. Both other roots hold "notes", and the
// one in First wins because its root comes first. Root order decides which entry is kept, but not
// its place in the list, which is sorted by name.
TEST_F(EntryTree, ListsTheFirstEntryOfEachIdentifierInRootOrder) {
    const QString notes = app("First/notes", "Notes");
    app("Second/notes", "Notes (copy)");
    app("Second/mail", "Mail");
    app("Second/plain");

    const auto apps = AppDiscovery::scan({path("Missing"), path("First"), path("Second")});
    EXPECT_EQ(names(apps), QStringList({"Mail", "Notes", "plain"}));
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps[1], (AutomationApp{QUrl::fromLocalFile(notes), "Notes", "notes", std::nullopt}));
}

// Root/a/b/c/deep sits on the fourth level below Root and is found; the folder d adds a fifth. A
// leading dot hides an entry as well as a folder.
TEST_F(EntryTree, LooksNoDeeperThanFourLevelsAndNeverIntoHiddenFolders) {
    app("Root/a/b/c/deep", "Deep");
    app("Root/a/b/c/d/deeper", "Deeper");
    app("Root/outer", "Outer");
    app("Root/.hidden", "Hidden");
    app("Root/.folder/tucked", "Tucked");

    const auto apps = AppDiscovery::scan({path("Root")});
    EXPECT_EQ(names(apps), QStringList({"Deep", "Outer"}));
    ASSERT_FALSE(apps.isEmpty());
    // The identifier is the path below the root, with hyphens in place of the slashes.
    EXPECT_EQ(apps[0].bundleID, "a-b-c-deep");
}

TEST_F(EntryTree, AFolderNamedLikeAMacBundleIsAFolderLikeAnyOther) {
    // What a macOS bundle holds names no application here; the entries inside such a folder do.
    write(path("Root/Notes.app/Contents/Info.plist"),
          "<plist><dict><key>CFBundleIdentifier</key><string>com.example.notes</string>"
          "<key>CFBundleName</key><string>Notes</string></dict></plist>");
    app("Root/Tools.app/viewer", "Viewer");
    // A plain file with a bundle's ending must be neither searched nor listed.
    write(path("Root/File.app"), "not a folder");

    const auto apps = AppDiscovery::scan({path("Root")});
    EXPECT_EQ(names(apps), QStringList({"Viewer"}));
    ASSERT_FALSE(apps.isEmpty());
    EXPECT_EQ(apps[0].bundleID, "Tools.app-viewer");
}

// Case is ignored and digits compare as numbers, so the order is 1, 2, 10; character by character,
// "App 10" would come before "app 2".
TEST_F(EntryTree, SortsNamesAsAFileBrowserDoes) {
    app("Root/a", "App 10");
    app("Root/b", "app 2");
    app("Root/c", "beta");
    app("Root/d", "Alpha");
    app("Root/e", "App 1");

    EXPECT_EQ(names(AppDiscovery::scan({path("Root")})), QStringList({"Alpha", "App 1", "app 2", "App 10", "beta"}));
}

// Six entries meet a limit of 5, so the first root alone uses it up. "Aardvark" would sort ahead
// of "App 0", so the front entry shows that Second added nothing. The comparison skips the four
// characters of "App " to read the number.
TEST_F(EntryTree, StopsAtTheLimitAndAddsNothingFromLaterRoots) {
    for (int index = 0; index < 6; ++index)
        app(QStringLiteral("First/%1").arg(index), QStringLiteral("App %1").arg(index));
    app("Second/aardvark", "Aardvark");

    const auto apps = AppDiscovery::scan({path("First"), path("Second")}, {}, 5);
    ASSERT_EQ(apps.size(), 5);
    EXPECT_EQ(apps.front().name, "App 0");
    EXPECT_TRUE(std::is_sorted(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
        return a.name.mid(4).toInt() < b.name.mid(4).toInt();
    }));
}

TEST_F(EntryTree, StopsEarlyWhenCancelled) {
    app("Root/one", "One");
    CancellationToken token;
    token.cancel();
    EXPECT_TRUE(AppDiscovery::scan({path("Root")}, token).isEmpty());
}

// The links lead to an ancestor, to a sibling folder and out of the root. The tool appears once
// and "Other" not at all: linked folders are not followed, even where no loop would arise.
TEST_F(EntryTree, DoesNotLoopThroughLinkedFolders) {
    app("Root/Tools/tool", "Tool");
    ASSERT_TRUE(QFile::link(path("Root"), path("Root/Tools/Loop")));
    ASSERT_TRUE(QFile::link(path("Root/Tools"), path("Root/Linked")));
    app("Elsewhere/other", "Other");
    ASSERT_TRUE(QFile::link(path("Elsewhere"), path("Root/Elsewhere")));

    EXPECT_EQ(names(AppDiscovery::scan({path("Root")})), QStringList({"Tool"}));
}

namespace {

class InstalledApps : public EntryTree {
protected:
    FakeDesktop desktop;
};

// Turns the outcome into text: the message of an InvalidSettings, that of a PlatformError behind
// "platform: ", or an empty string when the commands load. The prefix tells a refused dictionary
// from a failure reported by the platform.
QString commandsFailure(const AutomationApp& app) {
    try {
        runTask(AppDiscovery::commands(app));
    } catch (const InvalidSettings& error) {
        return error.message();
    } catch (const PlatformError& error) {
        return QStringLiteral("platform: ") + error.message();
    }
    return {};
}

} // namespace

TEST_F(InstalledApps, ScansOffTheMainThreadAndStopsWhenCancelled) {
    app("Root/one", "One");
    const QStringList roots{path("Root")};
    EXPECT_EQ(names(runTask(AppDiscovery::installed(CancellationToken(), roots))), QStringList({"One"}));
    CancellationToken token;
    token.cancel();
    EXPECT_TRUE(runTask(AppDiscovery::installed(token, roots)).isEmpty());
}

// Each identifier fails for its own reason: the first leads to an existing folder, the second to a
// path that was never created, and the third was never installed.
TEST_F(InstalledApps, ResolvesNothingThatIsNotADesktopEntry) {
    const QString bundle = path("Root/Notes.app");
    write(bundle + "/Contents/Info.plist",
          "<plist><dict><key>CFBundleIdentifier</key><string>com.example.notes</string></dict></plist>");
    desktop.applications().install("com.example.notes", bundle);
    desktop.applications().install("com.example.gone", path("Root/Gone.app"));

    EXPECT_EQ(AppDiscovery::resolve("com.example.notes"), std::nullopt);
    EXPECT_EQ(AppDiscovery::resolve("com.example.gone"), std::nullopt);
    EXPECT_EQ(AppDiscovery::resolve("com.example.unknown"), std::nullopt);
}

TEST_F(InstalledApps, LoadsTheCommandsOfTheDictionary) {
    const QString location = app("Root/mail", "Mail");
    const QString sdef = path("Dictionaries/Mail.sdef");
    write(sdef, "<dictionary><suite><command name=\"check for new mail\" code=\"emalchck\"/></suite></dictionary>");
    // The last field is the dictionary's URL; commands() reads from there, not from the desktop
    // entry.
    const AutomationApp mail{QUrl::fromLocalFile(location), "Mail", "mail", QUrl::fromLocalFile(sdef)};
    const auto commands = runTask(AppDiscovery::commands(mail));
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].name, "check for new mail");

    // No dictionary: nothing is read at all.
    EXPECT_TRUE(runTask(AppDiscovery::commands({QUrl::fromLocalFile(location), "Mail", "mail", {}})).isEmpty());
}

TEST_F(InstalledApps, ReportsDictionariesThatCannotBeUsed) {
    const QString sdef = path("Dictionaries/Big.sdef");
    // The filler alone is as long as the limit and the markup around it adds 20 bytes, so the file
    // is just too large.
    write(sdef, "<dictionary/><!--" + QByteArray(AppDiscovery::dictionaryReadLimit, 'x') + "-->");
    const AutomationApp big{QUrl::fromLocalFile(app("Root/big", "Big")), "Big", "big", QUrl::fromLocalFile(sdef)};
    EXPECT_EQ(commandsFailure(big), "This scripting dictionary exceeds 4 MB.");

    // The same record is used again while its file changes. Emptied, the file is still refused as
    // a dictionary; once removed, the failure comes from the platform instead.
    write(sdef, "");
    EXPECT_EQ(commandsFailure(big), "Could not read this scripting dictionary.");

    QFile::remove(sdef);
    EXPECT_TRUE(commandsFailure(big).startsWith("platform: "));
}

// One name holds é as a single character, the other as e followed by a combining accent. They
// count as equal, so their hashes must match too, or a hashed container could keep both. The
// identifier and the dictionary URL still take part in the comparison.
TEST(AutomationAppRecord, ComparesAndHashesItsTextsAsAReaderWould) {
    const QUrl url = QUrl::fromLocalFile("/Applications/Caf\u00E9.app");
    const AutomationApp composed{url, QStringLiteral("Caf\u00E9"), "com.example.cafe", std::nullopt};
    const AutomationApp decomposed{url, QStringLiteral("Cafe\u0301"), "com.example.cafe", std::nullopt};
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(qHash(composed), qHash(decomposed));
    EXPECT_NE(composed, (AutomationApp{url, QStringLiteral("Caf\u00E9"), "com.example.other", std::nullopt}));
    EXPECT_NE(composed, (AutomationApp{url, QStringLiteral("Caf\u00E9"), "com.example.cafe", url}));
}

namespace {

class DesktopApps : public XdgFolders {
protected:
    static QStringList names(const QList<AutomationApp>& apps) {
        QStringList result;
        for (const auto& app : apps)
            result.append(app.name + " = " + app.bundleID);
        return result;
    }
    FakeDesktop desktop;
};

} // namespace

// The entry in home comes before the one in system, and the first entry settles an identifier even
// when it is not shown. Hidden and NoDisplay in home therefore also keep the system's "deleted"
// and "quiet" out of the list.
TEST_F(DesktopApps, ListsTheDisplayedEntriesOfTheApplicationFoldersByIdentifier) {
    const QString editor = entry(home, "org.example.Edit", "Type=Application\nName=Editor (mine)\nExec=edit %F\n");
    entry(system, "org.example.Edit", "Type=Application\nName=Editor\nExec=edit %F\n");
    entry(system, "kde/viewer", "Type=Application\nName=Viewer\nExec=view\n");
    entry(home, "deleted", "Type=Application\nName=Deleted\nExec=d\nHidden=true\n");
    entry(system, "deleted", "Type=Application\nName=Deleted\nExec=d\n");
    entry(home, "quiet", "Type=Application\nName=Quiet\nExec=q\nNoDisplay=true\n");
    entry(system, "quiet", "Type=Application\nName=Quiet (listed)\nExec=q\n");
    // A link is no application, an entry without a name is listed under its identifier, and a file
    // name with a leading dot is skipped.
    entry(system, "link", "Type=Link\nName=Link\nURL=https://example.com\n");
    entry(system, "unnamed", "Type=Application\nExec=u\n");
    entry(system, ".hidden-file", "Type=Application\nName=Dot\nExec=x\n");
    entry(system, "org.quorvel.Quorvel", "Type=Application\nName=Quorvel\nExec=quorvel\n");

    const auto apps = AppDiscovery::scan(AppDiscovery::searchRoots());
    EXPECT_EQ(names(apps),
              QStringList({"Editor (mine) = org.example.Edit", "unnamed = unnamed", "Viewer = kde-viewer"}));
    ASSERT_FALSE(apps.isEmpty());
    EXPECT_EQ(apps[0], (AutomationApp{QUrl::fromLocalFile(editor), "Editor (mine)", "org.example.Edit", std::nullopt}));
    // No scripting dictionary, so no native commands.
    EXPECT_TRUE(runTask(AppDiscovery::commands(apps[0])).isEmpty());
}

TEST_F(DesktopApps, ResolvesAnEntryOnlyUnderItsOwnIdentifier) {
    const QString editor = entry(system, "org.example.Edit", "Type=Application\nName=Editor\nExec=edit\n");
    const QString quiet = entry(system, "quiet", "Type=Application\nName=Quiet\nExec=q\nNoDisplay=true\n");
    const QString link = entry(system, "link", "Type=Link\nName=Link\nURL=https://example.com\n");
    desktop.applications().install("org.example.Edit", editor);
    desktop.applications().install("quiet", quiet);
    // The same file is installed under a second identifier. Its own, taken from the file name, is
    // still org.example.Edit, so asking for org.example.Other finds nothing.
    desktop.applications().install("org.example.Other", editor);
    desktop.applications().install("link", link);

    const auto resolved = AppDiscovery::resolve("org.example.Edit");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, (AutomationApp{QUrl::fromLocalFile(editor), "Editor", "org.example.Edit", std::nullopt}));
    // Not listed, yet still installed.
    EXPECT_TRUE(AppDiscovery::resolve("quiet"));
    EXPECT_EQ(AppDiscovery::resolve("org.example.Other"), std::nullopt);
    EXPECT_EQ(AppDiscovery::resolve("link"), std::nullopt);
}
