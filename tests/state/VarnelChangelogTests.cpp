#include "Shell/State/VarnelChangelog.hpp"
#include "ViewKit/State/VarnelRelease.hpp"

#include "support/RunTask.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Line = VarnelChangelog::Line;
using Style = Line::Style;

TEST(VarnelChangelog, LinesFollowTheFiveRulesAndShowEverythingElseVerbatim) {
    const QString content = QStringLiteral("# Quorvel\n\n## 1.2.0\r\n### Fixed\n- Cues arrive <b>faster</b>\n"
                                           "-no space\n#### four signs\n**bold** and [link](x)\u2028last\u2029");
    const QList<Line> expected{
        {Style::sectionTitle, QStringLiteral("1.2.0")},
        {Style::heading, QStringLiteral("Fixed")},
        {Style::bullet, QStringLiteral("Cues arrive <b>faster</b>")},
        {Style::body, QStringLiteral("-no space")},
        {Style::body, QStringLiteral("#### four signs")},
        {Style::body, QStringLiteral("**bold** and [link](x)")},
        {Style::body, QStringLiteral("last")},
    };
    EXPECT_EQ(VarnelChangelog::lines(content), expected);
}

TEST(VarnelChangelog, TheShippedChangelogNamesThisRelease) {
    const QList<Line> lines =
        VarnelChangelog::lines(runTask(VarnelChangelog::load(QUORVEL_SOURCE_DIR "/CHANGELOG.md")));
    ASSERT_FALSE(lines.isEmpty());
    // "1.0.0 (<release date>)": the date is the one the AppStream metadata gives the release.
    EXPECT_EQ(lines.first().style, Style::sectionTitle);
    EXPECT_TRUE(lines.first().text.startsWith(QStringLiteral("1.0.0 ("))) << qPrintable(lines.first().text);
}

TEST(VarnelChangelog, AMissingFileOrOneThatIsNotUTF8GivesItsOneLine) {
    EXPECT_EQ(runTask(VarnelChangelog::load(QStringLiteral(":/no-such-changelog.md"))), VarnelChangelog::missingText);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("CHANGELOG.md"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("## 1.0\n- caf\xe9\n"); // Latin-1, not UTF-8
    file.close();
    EXPECT_EQ(runTask(VarnelChangelog::load(path)), VarnelChangelog::unreadableText);
}

TEST(VarnelChangelog, AFileThatCannotBeOpenedGivesItsOneLine) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("CHANGELOG.md"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("## 1.0\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::Permissions()));
    if (QFile(path).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "running as a user who reads every file";
    EXPECT_EQ(runTask(VarnelChangelog::load(path)), VarnelChangelog::unreadableText);
}

TEST(VarnelRelease, MissingValuesHaveTheirStandIns) {
    EXPECT_EQ(VarnelRelease::versionOf(std::nullopt), QStringLiteral("Development"));
    EXPECT_EQ(VarnelRelease::buildOf(QStringLiteral("57")), QStringLiteral("57"));
    EXPECT_EQ(VarnelRelease::buildOf(std::nullopt), QStringLiteral("\u2014"));
    EXPECT_TRUE(VarnelRelease::line().startsWith(QStringLiteral("Version 1.0.0 \u00b7 Build ")));
}

} // namespace
