// Turn On while LibreOffice is closed, against profiles a user may have: it adds the one acceptor setting and changes
// no other byte, and a settings file it cannot read safely is left exactly as it was, with a sentence saying why.
// The real helper runs (python3-uno), but no office: nothing runs with these profiles.

#include "impress/SentencePrinter.hpp"

#include "Platform/Office/Impress/ImpressPresenter.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray head = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema">
)";
const QByteArray tipsOff = R"(<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
)";
const QByteArray userAcceptor = R"(<item oor:path="/org.openoffice.Setup/Office"><prop oor:name="ooSetupConnectionURL" oor:op="fuse"><value>socket,host=localhost,port=2002;urp;</value></prop></item>
)";
const QByteArray tail = "</oor:items>\n";

enum class Place { missing, file, linkToDotfile, fifo };
enum class Outcome { unchanged, oursAdded, userAcceptorReplaced };

struct ProfileCase {
    const char* name;
    Place place;
    QByteArray content;
    mode_t mode;
    bool replace;
    // The failure's sentence with %1 for the settings path; empty: Turn On succeeds.
    QString failure;
    Outcome outcome;
    // The acceptor the refusal names as the user's own, for the page to ask about.
    std::optional<QString> ownAcceptor = std::nullopt;
    friend void PrintTo(const ProfileCase& value, std::ostream* out) { *out << value.name; }
};

QString unreadable(const char* why) {
    return QStringLiteral("LibreOffice's settings %1 could not be read (") + QString::fromLatin1(why) +
           QStringLiteral("), so Quorvel left them as they are.");
}

const QString declares = unreadable("it declares a document type or entities");

const ProfileCase profileCases[] = {
    {"NoSettingsYet", Place::missing, {}, 0, false, {}, Outcome::oursAdded},
    {"UserSettingsKept", Place::file, head + tipsOff + tail, 0644, false, {}, Outcome::oursAdded},
    {"PrivateModeKept", Place::file, head + tipsOff + tail, 0600, false, {}, Outcome::oursAdded},
    {"ReadOnlyModeKept", Place::file, head + tipsOff + tail, 0400, false, {}, Outcome::oursAdded},
    {"LinkStaysALink", Place::linkToDotfile, head + tipsOff + tail, 0644, false, {}, Outcome::oursAdded},
    {"UsersOwnAcceptorAsked", Place::file, head + userAcceptor + tipsOff + tail, 0644, false,
     ImpressPresenter::ownAcceptorText(QStringLiteral("socket,host=localhost,port=2002;urp;")), Outcome::unchanged,
     QStringLiteral("socket,host=localhost,port=2002;urp;")},
    {"UsersOwnAcceptorReplacedWhenAgreed", Place::file, head + userAcceptor + tipsOff + tail, 0644, true, {},
     Outcome::userAcceptorReplaced},
    {"UnclosedItemBeforeAUserSetting", Place::file,
     head + R"(<item oor:path="/org.openoffice.Setup/Office"><prop oor:name="ooSetupConnectionURL">)" + tipsOff + tail,
     0644, false, unreadable("mismatched tag"), Outcome::unchanged},
    {"CutShort", Place::file, head + tipsOff, 0644, false, unreadable("no element found"), Outcome::unchanged},
    {"BillionLaughs", Place::file,
     R"(<?xml version="1.0"?><!DOCTYPE oor:items [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">]>)"
     R"(<oor:items xmlns:oor="http://openoffice.org/2001/registry"><item oor:path="&b;"/></oor:items>)",
     0644, false, declares, Outcome::unchanged},
    {"ExternalEntity", Place::file,
     R"(<?xml version="1.0"?><!DOCTYPE oor:items [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
     R"(<oor:items xmlns:oor="http://openoffice.org/2001/registry"><item oor:path="&x;"/></oor:items>)",
     0644, false, declares, Outcome::unchanged},
    {"TextEndingInTheEndTag", Place::file, "not settings at all </oor:items>", 0644, false,
     unreadable("syntax error"), Outcome::unchanged},
    {"AnotherDocument", Place::file, "<html><body/></html>", 0644, false,
     unreadable("it is not a LibreOffice settings file"), Outcome::unchanged},
    {"NotUtf8", Place::file, head + "<item oor:path=\"/caf\xe9\"/>" + tail, 0644, false,
     QStringLiteral("LibreOffice's settings %1 are not valid UTF-8, so Quorvel left them as they are."),
     Outcome::unchanged},
    {"FifoInItsPlace", Place::fifo, {}, 0644, false,
     QStringLiteral("LibreOffice's settings %1 are not a regular file, so Quorvel left them as they are."),
     Outcome::unchanged},
};

class ClosedProfile : public ::testing::TestWithParam<ProfileCase> {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/python3/dist-packages/uno.py")))
            GTEST_SKIP() << "python3-uno is not installed (scripts/setup installs it)";
        ASSERT_TRUE(QDir().mkpath(userFolder()));
    }

    QString userFolder() const { return m_folder.filePath(QStringLiteral("profile/user")); }
    QString settingsPath() const { return userFolder() + QStringLiteral("/registrymodifications.xcu"); }
    QString dotfile() const { return m_folder.filePath(QStringLiteral(".dotfiles-registrymodifications.xcu")); }

    // Where the settings' bytes live: the link's target for a link.
    QString realPath() const { return GetParam().place == Place::linkToDotfile ? dotfile() : settingsPath(); }

    void arrange() {
        const ProfileCase& c = GetParam();
        const QByteArray path = QFile::encodeName(settingsPath());
        switch (c.place) {
        case Place::missing:
            return;
        case Place::fifo:
            ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
            return;
        case Place::linkToDotfile:
            ASSERT_TRUE(QFile::link(dotfile(), settingsPath()));
            break;
        case Place::file:
            break;
        }
        QFile file(realPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(realPath()).constData(), c.mode), 0);
    }

    QByteArray expectedContent(const QString& pipe) const {
        const ProfileCase& c = GetParam();
        const QByteArray ours = "<prop oor:name=\"ooSetupConnectionURL\" oor:op=\"fuse\"><value>pipe,name=" +
                                pipe.toUtf8() + ";urp;</value></prop>";
        switch (c.outcome) {
        case Outcome::unchanged:
            return c.content;
        case Outcome::oursAdded: {
            QByteArray content = c.place == Place::missing
                                     ? QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
</oor:items>
)")
                                     : c.content;
            const auto end = content.lastIndexOf("</oor:items>");
            return content.insert(end, "<item oor:path=\"/org.openoffice.Setup/Office\">" + ours + "</item>\n");
        }
        case Outcome::userAcceptorReplaced: {
            QByteArray content = c.content;
            const QByteArray theirs = R"(<prop oor:name="ooSetupConnectionURL" oor:op="fuse"><value>socket,host=localhost,port=2002;urp;</value></prop>)";
            return content.replace(theirs, ours);
        }
        }
        return {};
    }

    QTemporaryDir m_folder;
};

TEST_P(ClosedProfile, TurnOnChangesOnlyItsOneSettingOrNothing) {
    const ProfileCase& c = GetParam();
    arrange();
    if (HasFatalFailure())
        return;
    const QString pipe = QStringLiteral("quorvel-profile-%1").arg(::getpid());
    ImpressPresenter presenter(
        {.pipeName = pipe,
         .python = QStringLiteral("/usr/bin/python3"),
         .soffice = QStringLiteral("/nonexistent/soffice"),
         .sofficeArguments = {QStringLiteral("-env:UserInstallation=") +
                              QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("profile"))).toString()},
         .timeout = std::chrono::seconds(30)});
    const auto refusal = presenter.turnOnControlNow(c.replace);
    if (c.failure.isEmpty()) {
        EXPECT_FALSE(refusal.has_value());
    } else {
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->sentence,
                  c.failure.contains(QLatin1StringView("%1")) ? c.failure.arg(settingsPath()) : c.failure);
        EXPECT_EQ(refusal->ownAcceptor, c.ownAcceptor);
    }

    if (c.place == Place::fifo) {
        // Still a FIFO, never opened for writing; and the status probe does not block on it either.
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(settingsPath()).constData(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_FALSE(presenter.acceptsAtStart());
    } else {
        QFile file(realPath());
        if (c.place == Place::missing && c.outcome == Outcome::unchanged) {
            EXPECT_FALSE(file.exists());
        } else {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), expectedContent(pipe));
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(realPath()).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.place == Place::missing ? 0600u : c.mode);
        }
        EXPECT_EQ(presenter.acceptsAtStart(), c.outcome != Outcome::unchanged);
    }
    if (c.place == Place::linkToDotfile) {
        EXPECT_TRUE(QFileInfo(settingsPath()).isSymLink()) << "the settings are still the link the user made";
    }
    // Nothing is left beside the settings: no temporary file, whatever happened.
    for (const QString& folder : {userFolder(), m_folder.path()}) {
        const QStringList left = QDir(folder).entryList({QStringLiteral("*quorvel*")}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, ClosedProfile, ::testing::ValuesIn(profileCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
