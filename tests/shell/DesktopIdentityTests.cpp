#include "Shell/DesktopIdentity.hpp"

#include "Platform/Xdg/JsonFileStore.hpp"

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The reverse-DNS desktop id is what the desktop matches windows by; the settings file stays where earlier builds,
// named only "Quorvel", put it, so moving to the id loses no one's settings.
TEST(DesktopIdentity, NamesTheDesktopEntryAndKeepsTheSettingsWhereTheyWere) {
    const QString name = QCoreApplication::applicationName();
    const QString displayName = QGuiApplication::applicationDisplayName();
    const QString desktopFile = QGuiApplication::desktopFileName();
    applyDesktopIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.quorvel.Quorvel"));
    EXPECT_EQ(JsonFileStore::defaultPath(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                                   QStringLiteral("/Quorvel/settings.json"));
    const QList<QSize> sizes = QGuiApplication::windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(256, 256))) << sizes.size();

    QCoreApplication::setApplicationName(name);
    QGuiApplication::setApplicationDisplayName(displayName);
    QGuiApplication::setDesktopFileName(desktopFile);
    QGuiApplication::setWindowIcon(QIcon());
}

} // namespace
