#include "Platform/ApplicationIdentity.hpp"
#include "Platform/Xdg/DesktopEntry.hpp"
#include "ViewKit/ProductBrand.hpp"
#include "support/CaseName.hpp"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

// What an installation into a temporary root holds (packaging.install puts it there): the icons the desktop shows
// are the windows' drawing, and the entry and metadata name the program as it names itself.
namespace {

QString installed(const QString& path) {
    return QStringLiteral(QUORVEL_INSTALL_ROOT "/usr/share/") + path;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class InstalledIcon : public ::testing::TestWithParam<int> {};

TEST_P(InstalledIcon, IsTheWindowsArtworkAtItsSize) {
    const int size = GetParam();
    const QImage icon(
        installed(QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(ApplicationIdentity::desktopId)));
    ASSERT_FALSE(icon.isNull()) << size;
    EXPECT_EQ(icon.size(), QSize(size, size));
    const QImage drawn = ProductBrand::artworkImage(size);
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32), drawn.convertToFormat(QImage::Format_ARGB32));
    // Something is drawn, and the corners stay clear for the desktop's background.
    EXPECT_EQ(icon.pixelColor(size / 2, size / 2).alpha(), 255);
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, InstalledIcon, ::testing::ValuesIn(ProductBrand::iconSizes),
                         [](const auto& info) { return "Size" + std::to_string(info.param); });

// Across the middle of the 16 px icon the two waves on each side and the dot are five white marks with the tile
// showing between them, not one blur.
TEST(InstalledIcons, TheSmallestShowsItsWavesAndDotApart) {
    const QImage icon(installed(QStringLiteral("icons/hicolor/16x16/apps/%1.png").arg(ApplicationIdentity::desktopId)));
    ASSERT_FALSE(icon.isNull());
    for (const int row : {7, 8}) {
        int marks = 0;
        bool inMark = false;
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, row);
            const bool white = pixel.alpha() == 255 && std::min({pixel.red(), pixel.green(), pixel.blue()}) > 200;
            const bool tile = pixel.alpha() == 255 && pixel.blue() - std::max(pixel.red(), pixel.green()) > 60;
            EXPECT_TRUE(white || tile || pixel.alpha() == 0) << "a blurred pixel at " << x << ", " << row;
            marks += white && !inMark;
            inMark = white;
        }
        EXPECT_EQ(marks, 5) << "row " << row;
    }
}

// The scalable and symbolic icons are the very drawings the windows and the tray render.
TEST(InstalledIcons, TheScalableAndSymbolicDrawingsAreTheWindowsOwn) {
    const std::pair<QString, const char*> drawings[] = {
        {QStringLiteral("icons/hicolor/scalable/apps/%1.svg"), ProductBrand::artworkResource},
        {QStringLiteral("icons/hicolor/symbolic/apps/%1-symbolic.svg"), ProductBrand::glyphResource}};
    for (const auto& [path, resource] : drawings) {
        const QByteArray svg = contents(installed(path.arg(ApplicationIdentity::desktopId)));
        EXPECT_FALSE(svg.isEmpty()) << qPrintable(path);
        EXPECT_EQ(svg, contents(QString::fromLatin1(resource))) << qPrintable(path);
        EXPECT_TRUE(QSvgRenderer(svg).isValid()) << qPrintable(path);
    }
}

TEST(InstalledEntry, NamesTheProgramItsIconAndItsWindowsClass) {
    const auto entry =
        DesktopEntry::read(installed(QStringLiteral("applications/%1.desktop").arg(ApplicationIdentity::desktopId)));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isApplication());
    // KWin lends its keyboard only to the program at exactly the path Exec gives.
    EXPECT_EQ(entry->exec, QStringLiteral("/usr/bin/") + ApplicationIdentity::executableName);
    EXPECT_TRUE(QFileInfo(QStringLiteral(QUORVEL_INSTALL_ROOT) + entry->exec).isExecutable());
    EXPECT_EQ(entry->tryExec, ApplicationIdentity::executableName);
    EXPECT_EQ(entry->icon, ApplicationIdentity::desktopId);
    // Qt names a window's class after the application.
    EXPECT_EQ(entry->startupWMClass, ApplicationIdentity::applicationName);
}

struct Release {
    QString version;
    QString date;
    bool operator==(const Release&) const = default;
};

void PrintTo(const Release& release, std::ostream* out) {
    *out << qPrintable(release.version) << " (" << qPrintable(release.date) << ")";
}

// The metadata names the entry and the program, and lists the changelog's releases, newest first.
TEST(InstalledMetadata, MatchesTheEntryTheProgramAndTheChangelog) {
    QXmlStreamReader xml(
        contents(installed(QStringLiteral("metainfo/%1.metainfo.xml").arg(ApplicationIdentity::desktopId))));
    QString id, launchable, binary;
    QList<Release> releases;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("release"))
            releases.append({xml.attributes().value("version").toString(), xml.attributes().value("date").toString()});
        else if (name == QLatin1String("id"))
            id = xml.readElementText();
        else if (name == QLatin1String("launchable"))
            launchable = xml.readElementText();
        else if (name == QLatin1String("binary"))
            binary = xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    EXPECT_EQ(id, ApplicationIdentity::desktopId);
    EXPECT_EQ(launchable, ApplicationIdentity::desktopId + QStringLiteral(".desktop"));
    EXPECT_EQ(binary, ApplicationIdentity::executableName);

    QList<Release> changelog;
    static const QRegularExpression heading(QStringLiteral("^## (\\S+) \\((\\d{4}-\\d{2}-\\d{2})\\)$"),
                                            QRegularExpression::MultilineOption);
    auto matches = heading.globalMatch(QString::fromUtf8(contents(QStringLiteral(QUORVEL_SOURCE_DIR "/CHANGELOG.md"))));
    while (matches.hasNext()) {
        const auto match = matches.next();
        changelog.append({match.captured(1), match.captured(2)});
    }
    ASSERT_FALSE(changelog.isEmpty()) << "CHANGELOG.md has no \"## <version> (<yyyy-mm-dd>)\" heading";
    EXPECT_EQ(releases, changelog);
    EXPECT_EQ(changelog.first().version, QStringLiteral(QUORVEL_VERSION));
}

} // namespace
