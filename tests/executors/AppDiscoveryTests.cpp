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

struct BundleSpec {
    QString identifier;
    QString displayName;
    QString name;
    QString scriptingDefinition;
};

// Synthetic application bundles in a temporary folder.
class BundleTree : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    QString makeBundle(const QString& relative, const BundleSpec& spec) const {
        const QString location = path(relative);
        QDir().mkpath(location + "/Contents/Resources");
        QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\"><dict>"
                           "<key>CFBundleVersion</key><string>1</string>"
                           "<key>LSRequiresNativeExecution</key><true/>"
                           "<key>CFBundleDocumentTypes</key><array><dict><key>CFBundleName</key>"
                           "<string>Nested</string></dict></array>";
        const auto entry = [&plist](const char* key, const QString& value) {
            if (!value.isNull())
                plist += QByteArray("<key>") + key + "</key><string>" + value.toHtmlEscaped().toUtf8() + "</string>";
        };
        entry("CFBundleIdentifier", spec.identifier);
        entry("CFBundleDisplayName", spec.displayName);
        entry("CFBundleName", spec.name);
        entry("OSAScriptingDefinition", spec.scriptingDefinition);
        plist += "</dict></plist>\n";
        write(location + "/Contents/Info.plist", plist);
        return location;
    }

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

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(BundleTree, ListsTheFirstBundleOfEachIdentifierInRootOrder) {
    const QString system = makeBundle("System/Notes.app", {"com.example.notes", {}, "Notes", {}});
    makeBundle("Home/Notes.app", {"com.example.notes", {}, "Notes (copy)", {}});
    makeBundle("Home/Mail.app", {"com.example.mail", "Mail Display", "Mail", {}});
    makeBundle("Home/Plain Name.app", {"com.example.plain", {}, {}, {}});

    const auto apps = AppDiscovery::scan({path("Missing"), path("System"), path("Home")});
    EXPECT_EQ(names(apps), QStringList({"Mail Display", "Notes", "Plain Name"}));
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps[1], (AutomationApp{QUrl::fromLocalFile(system), "Notes", "com.example.notes", std::nullopt}));
}

TEST_F(BundleTree, LooksNoDeeperThanFourLevelsAndNeverInsideABundle) {
    makeBundle("Root/a/b/c/Deep.app", {"com.example.deep", {}, "Deep", {}});
    makeBundle("Root/a/b/c/d/Deeper.app", {"com.example.deeper", {}, "Deeper", {}});
    makeBundle("Root/Outer.app", {"com.example.outer", {}, "Outer", {}});
    makeBundle("Root/Outer.app/Contents/Helpers/Inner.app", {"com.example.inner", {}, "Inner", {}});
    makeBundle("Root/.Hidden.app", {"com.example.hidden", {}, "Hidden", {}});
    makeBundle("Root/.folder/Tucked.app", {"com.example.tucked", {}, "Tucked", {}});

    EXPECT_EQ(names(AppDiscovery::scan({path("Root")})), QStringList({"Deep", "Outer"}));
}

TEST_F(BundleTree, SkipsFoldersThatAreNotBundlesWithWhatTheyHold) {
    QDir().mkpath(path("Root/Empty.app/Inside.app"));
    makeBundle("Root/NoIdentifier.app", {{}, {}, "No identifier", {}});
    makeBundle("Root/NoIdentifier.app/Contents/Inside.app", {"com.example.inside", {}, "Inside", {}});
    write(path("Root/File.app"), "not a folder");
    write(path("Root/Broken.app/Contents/Info.plist"), "<plist><dict><key>CFBundleIdentifier</key><string>x");
    makeBundle("Root/Fine.APP", {"com.example.fine", {}, "Fine", {}});

    EXPECT_EQ(names(AppDiscovery::scan({path("Root")})), QStringList({"Fine"}));
}

TEST_F(BundleTree, SortsNamesAsAFileBrowserDoes) {
    makeBundle("Root/a.app", {"com.example.a", {}, "App 10", {}});
    makeBundle("Root/b.app", {"com.example.b", {}, "app 2", {}});
    makeBundle("Root/c.app", {"com.example.c", {}, "beta", {}});
    makeBundle("Root/d.app", {"com.example.d", {}, "Alpha", {}});
    makeBundle("Root/e.app", {"com.example.e", {}, "App 1", {}});

    EXPECT_EQ(names(AppDiscovery::scan({path("Root")})), QStringList({"Alpha", "App 1", "app 2", "App 10", "beta"}));
}

TEST_F(BundleTree, StopsAtTheLimitAndAddsNothingFromLaterRoots) {
    for (int index = 0; index < 6; ++index)
        makeBundle(QStringLiteral("First/%1.app").arg(index),
                   {QStringLiteral("com.example.%1").arg(index), {}, QStringLiteral("App %1").arg(index), {}});
    makeBundle("Second/Aardvark.app", {"com.example.aardvark", {}, "Aardvark", {}});

    const auto apps = AppDiscovery::scan({path("First"), path("Second")}, {}, 5);
    ASSERT_EQ(apps.size(), 5);
    EXPECT_EQ(apps.front().name, "App 0");
    EXPECT_TRUE(std::is_sorted(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
        return a.name.mid(4).toInt() < b.name.mid(4).toInt();
    }));
}

TEST_F(BundleTree, StopsEarlyWhenCancelled) {
    makeBundle("Root/One.app", {"com.example.one", {}, "One", {}});
    CancellationToken token;
    token.cancel();
    EXPECT_TRUE(AppDiscovery::scan({path("Root")}, token).isEmpty());
}

TEST_F(BundleTree, DoesNotLoopThroughLinkedFolders) {
    makeBundle("Root/Tools/Tool.app", {"com.example.tool", {}, "Tool", {}});
    ASSERT_TRUE(QFile::link(path("Root"), path("Root/Tools/Loop")));
    ASSERT_TRUE(QFile::link(path("Root/Tools/Tool.app"), path("Root/Linked.app")));
    makeBundle("Elsewhere/Other.app", {"com.example.other", {}, "Other", {}});
    ASSERT_TRUE(QFile::link(path("Elsewhere"), path("Root/Elsewhere")));

    EXPECT_EQ(names(AppDiscovery::scan({path("Root")})), QStringList({"Tool"}));
}

TEST_F(BundleTree, FindsTheScriptingDictionaryTheBundleNamesOrTheFirstByName) {
    const QString named = makeBundle("Root/Named.app", {"com.example.named", {}, "Named", "Suite.sdef"});
    write(named + "/Contents/Resources/Suite.sdef", "<dictionary/>");
    write(named + "/Contents/Resources/Another.sdef", "<dictionary/>");

    const QString fallback = makeBundle("Root/Fallback.app", {"com.example.fallback", {}, "Fallback", "Gone"});
    write(fallback + "/Contents/Resources/b.sdef", "<dictionary/>");
    write(fallback + "/Contents/Resources/B.sdef", "<dictionary/>");
    write(fallback + "/Contents/Resources/Sub/a.sdef", "<dictionary/>");

    const QString outside = makeBundle("Root/Outside.app", {"com.example.outside", {}, "Outside", "../../x.sdef"});
    write(outside + "/x.sdef", "<dictionary/>");

    const auto apps = AppDiscovery::scan({path("Root")});
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps[0].dictionary, QUrl::fromLocalFile(fallback + "/Contents/Resources/B.sdef"));
    EXPECT_EQ(apps[1].dictionary, QUrl::fromLocalFile(named + "/Contents/Resources/Suite.sdef"));
    EXPECT_EQ(apps[2].dictionary, std::nullopt);
}

namespace {

class InstalledApps : public BundleTree {
protected:
    FakeDesktop desktop;
};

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
    makeBundle("Root/One.app", {"com.example.one", {}, "One", {}});
    const QStringList roots{path("Root")};
    EXPECT_EQ(names(runTask(AppDiscovery::installed(CancellationToken(), roots))), QStringList({"One"}));
    CancellationToken token;
    token.cancel();
    EXPECT_TRUE(runTask(AppDiscovery::installed(token, roots)).isEmpty());
}

TEST_F(InstalledApps, ResolvesOnlyABundleThatReportsTheSameIdentifier) {
    const QString notes = makeBundle("Root/Notes.app", {"com.example.notes", "Notes", {}, {}});
    desktop.applications().install("com.example.notes", notes);
    desktop.applications().install("com.example.other", notes);
    desktop.applications().install("com.example.gone", path("Root/Gone.app"));

    const auto resolved = AppDiscovery::resolve("com.example.notes");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->url, QUrl::fromLocalFile(notes));
    EXPECT_EQ(AppDiscovery::resolve("com.example.other"), std::nullopt);
    EXPECT_EQ(AppDiscovery::resolve("com.example.gone"), std::nullopt);
    EXPECT_EQ(AppDiscovery::resolve("com.example.unknown"), std::nullopt);
}

TEST_F(InstalledApps, LoadsTheCommandsOfTheDictionary) {
    const QString location = makeBundle("Root/Mail.app", {"com.example.mail", {}, "Mail", {}});
    write(location + "/Contents/Resources/Mail.sdef",
          "<dictionary><suite><command name=\"check for new mail\" code=\"emalchck\"/></suite></dictionary>");
    const auto app = AppDiscovery::scan({path("Root")}).front();
    const auto commands = runTask(AppDiscovery::commands(app));
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].name, "check for new mail");

    // No dictionary: nothing is read at all.
    EXPECT_TRUE(
        runTask(AppDiscovery::commands({QUrl::fromLocalFile(location), "Mail", "com.example.mail", {}})).isEmpty());
}

TEST_F(InstalledApps, ReportsDictionariesThatCannotBeUsed) {
    const QString location = makeBundle("Root/Big.app", {"com.example.big", {}, "Big", {}});
    const QString sdef = location + "/Contents/Resources/Big.sdef";
    write(sdef, "<dictionary/><!--" + QByteArray(AppDiscovery::dictionaryReadLimit, 'x') + "-->");
    auto app = AppDiscovery::scan({path("Root")}).front();
    EXPECT_EQ(commandsFailure(app), "This scripting dictionary exceeds 4 MB.");

    write(sdef, "");
    EXPECT_EQ(commandsFailure(app), "Could not read this scripting dictionary.");

    QFile::remove(sdef);
    EXPECT_TRUE(commandsFailure(app).startsWith("platform: "));
}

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

TEST_F(DesktopApps, ListsTheDisplayedEntriesOfTheApplicationFoldersByIdentifier) {
    const QString editor = entry(home, "org.example.Edit", "Type=Application\nName=Editor (mine)\nExec=edit %F\n");
    entry(system, "org.example.Edit", "Type=Application\nName=Editor\nExec=edit %F\n");
    entry(system, "kde/viewer", "Type=Application\nName=Viewer\nExec=view\n");
    entry(home, "deleted", "Type=Application\nName=Deleted\nExec=d\nHidden=true\n");
    entry(system, "deleted", "Type=Application\nName=Deleted\nExec=d\n");
    entry(home, "quiet", "Type=Application\nName=Quiet\nExec=q\nNoDisplay=true\n");
    entry(system, "quiet", "Type=Application\nName=Quiet (listed)\nExec=q\n");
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
