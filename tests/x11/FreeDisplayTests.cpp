#include "support/FreeDisplay.hpp"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class FreeDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    }
    void TearDown() override {
        for (QProcess* server : {&first, &second}) {
            server->kill();
            server->waitForFinished(3000);
        }
    }
    static const inline QStringList small{QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("64x64x24"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")};
    QProcess first, second;
    QString error;
};

// The user's own display is the lowest free one; another test's server holds the number this one tries first.
TEST_F(FreeDisplay, IsNeverALowNumberNorOneAnotherServerHolds) {
    const auto one = startOnFreeDisplay(first, small, error);
    ASSERT_TRUE(one) << error.toStdString();
    EXPECT_GE(one->mid(1).toInt(), 400);
    // This process tries the same number first again: it goes on to the next free one.
    const auto two = startOnFreeDisplay(second, small, error);
    ASSERT_TRUE(two) << error.toStdString();
    EXPECT_NE(*one, *two);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(second.state(), QProcess::Running);
}

// A number taken between the look at the lock files and the start is lost without a failure.
TEST_F(FreeDisplay, AServerThatLosesTheRaceForItsNumberTriesTheNext) {
    const auto one = startOnFreeDisplay(first, small, error);
    ASSERT_TRUE(one);
    const QString number = QString::fromLatin1(one->mid(1));
    QStringList marks;
    for (const QString& mark :
         {QStringLiteral("/tmp/.X%1-lock").arg(number), QStringLiteral("/tmp/.X11-unix/X%1").arg(number)})
        if (QFile::exists(mark))
            marks.append(mark);
    ASSERT_FALSE(marks.isEmpty());
    // As a racing server looks that holds the number before its lock file and socket appear.
    for (const QString& mark : marks)
        ASSERT_TRUE(QFile::rename(mark, mark + QStringLiteral(".hidden")));
    const auto two = startOnFreeDisplay(second, small, error);
    for (const QString& mark : marks)
        QFile::rename(mark + QStringLiteral(".hidden"), mark);
    ASSERT_TRUE(two) << error.toStdString();
    EXPECT_NE(*one, *two);
}

} // namespace
