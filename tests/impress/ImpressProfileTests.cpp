// Turn On while LibreOffice is closed, against profiles a user may have: it adds the one acceptor setting and changes
// no other byte, and a settings file it cannot read safely is left exactly as it was, with a sentence saying why.
// The real helper runs (python3-uno), but no office: nothing runs with these profiles.

#include "impress/SentencePrinter.hpp"

#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"
#include "support/SavedEnvironment.hpp"

#include "Engine/VarnelModel.hpp"
#include "Pages/Settings/State/SettingsPageState.hpp"
#include "Platform/Office/Impress/ImpressPresenter.hpp"
#include "Platform/Permissions/ProductPermissions.hpp"
#include "Runtime/SerialQueue.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <ostream>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The profile rows are put together from these pieces: head, some items and tail make a whole
// settings document, and a row that leaves out tail is a file cut short. The prefix oor used by
// the items is declared here, so an item without head would not parse as a settings file.
const QByteArray head = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema">
)";
// An unrelated setting standing for what the user has chosen. It has to come through Turn On byte
// for byte, and its closing newline puts an item inserted after it on a line of its own.
const QByteArray tipsOff = R"(<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
)";
// The same path and property that Turn On writes, but with a socket of the user's. The prop
// element must stay identical to the text expectedContent looks for, or its replacement would find
// nothing and the expected bytes would still hold the socket.
const QByteArray userAcceptor = R"(<item oor:path="/org.openoffice.Setup/Office"><prop oor:name="ooSetupConnectionURL" oor:op="fuse"><value>socket,host=localhost,port=2002;urp;</value></prop></item>
)";
const QByteArray tail = "</oor:items>\n";
// Stands for this program's acceptor item, whose pipe name each run chooses.
const QByteArray ours = "@ours@";
// The same namespace URI bound to r instead of oor. To XML this is the same setting, though a
// search for the literal text oor:name would miss it. The placeholder covers the value alone,
// because the surrounding element has to keep its own prefix.
const QByteArray oursUnderAnotherPrefix = R"(<?xml version="1.0" encoding="UTF-8"?>
<r:items xmlns:r="http://openoffice.org/2001/registry"><item r:path="/org.openoffice.Setup/Office"><prop r:name="ooSetupConnectionURL" r:op="fuse"><value>@pipe@</value></prop></item></r:items>
)";

// What stands at the settings path before Turn On. It decides what arrange creates and which path
// and permission bits are checked afterwards.
enum class Place { missing, file, linkToDotfile, fifo };
// Which bytes expectedContent computes. A refused file and a file that already names this
// program's pipe both count as unchanged; the failure text tells them apart.
enum class Outcome { unchanged, oursAdded, userAcceptorReplaced };

// One row of the table. Rows are initialised by position, so a new field belongs at the end with a
// default, as the last two have; anywhere else it would shift the values of the rows.
struct ProfileCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
    // but letters, digits and underscores, as GoogleTest demands.
    const char* name;
    Place place;
    // May hold the placeholders for the pipe, which withPipe fills in when the file is written and
    // again when the expected bytes are computed.
    QByteArray content;
    // Set on the file after it is written and expected again after Turn On. It has no effect for a
    // missing file, which must come out as 0600, nor for a FIFO.
    mode_t mode;
    // Handed to turnOnControlNow as the user's consent to give up an acceptor of their own.
    bool replace;
    // The failure's sentence with %1 for the settings path; empty: Turn On succeeds.
    QString failure;
    Outcome outcome;
    // The acceptor the refusal names as the user's own, for the page to ask about.
    std::optional<QString> ownAcceptor = std::nullopt;
    // The file is made this long with zeros after its content (sparse).
    qint64 paddedTo = 0;
    // GoogleTest finds this through the argument's type. Without it a failing row would be printed
    // as the raw bytes of the struct.
    friend void PrintTo(const ProfileCase& value, std::ostream* out) { *out << value.name; }
};

// The reason is joined on by concatenation, so the %1 stays in the text until the test puts in the
// settings path, which differs from run to run.
QString unreadable(const char* why) {
    return QStringLiteral("LibreOffice's settings %1 could not be read (") + QString::fromLatin1(why) +
           QStringLiteral("), so Quorvel left them as they are.");
}

// Refused for the declaration itself and not for its size: in BillionLaughs the entity b would
// expand to no more than 8 times 10, that is 80 characters.
const QString declares = unreadable("it declares a document type or entities");

// Built during static initialisation, which runs from top to bottom within one source file, so the
// byte arrays and sentences used in the rows must be defined above it.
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
    // Files that already name this program's pipe: only one Turn On would keep as they are accepts at start.
    {"OursAlready", Place::file, head + ours + tipsOff + tail, 0644, false, {}, Outcome::unchanged},
    {"OursUnderAnotherPrefix", Place::file, oursUnderAnotherPrefix, 0644, false, {}, Outcome::unchanged},
    {"OursThenTheUsersOwn", Place::file, head + ours + userAcceptor + tail, 0644, false,
     ImpressPresenter::ownAcceptorText(QStringLiteral("socket,host=localhost,port=2002;urp;")), Outcome::unchanged,
     QStringLiteral("socket,host=localhost,port=2002;urp;")},
    {"OursCutShort", Place::file, head + ours + tipsOff, 0644, false, unreadable("no element found"),
     Outcome::unchanged},
    {"OursNotUtf8", Place::file, head + ours + "<item oor:path=\"/caf\xe9\"/>" + tail, 0644, false,
     QStringLiteral("LibreOffice's settings %1 are not valid UTF-8, so Quorvel left them as they are."),
     Outcome::unchanged},
    {"OursTooLarge", Place::file, head + ours + tail, 0644, false,
     QStringLiteral("LibreOffice's settings %1 are too large to be LibreOffice's, so Quorvel left them as they are."),
     Outcome::unchanged, std::nullopt, ImpressPresenter::settingsLimit + 1},
};

// The parenthesis of an unreadable file's sentence names the parser's own words for the fault; the rest is the same.
QString withoutParserWords(const QString& sentence) {
    // Example: "X could not be read (mismatched tag), so Quorvel left" becomes "X), so Quorvel
    // left". The stray bracket does no harm, since both sentences being compared pass through
    // here.
    const auto open = sentence.indexOf(QLatin1StringView(" could not be read ("));
    // Searched from the end, so that brackets inside the parser's words do not cut the sentence
    // too early.
    const auto close = sentence.lastIndexOf(QLatin1StringView("), so Quorvel"));
    // A sentence without both markers in this order comes back whole, so refusals of another kind
    // are still compared word for word.
    return open < 0 || close < open ? sentence : sentence.left(open) + sentence.mid(close);
}

// GoogleTest builds a new fixture for each row, so each has its own temporary profile. A run goes
// from SetUp to arrange, then Turn On, and ends by comparing the file with expectedContent, which
// works from the row and never reads the file.
class ClosedProfile : public ::testing::TestWithParam<ProfileCase> {
protected:
    void SetUp() override {
        // The helper imports uno, so without the package the rows are skipped instead of failing
        // for a reason that has nothing to do with the settings.
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/python3/dist-packages/uno.py")))
            GTEST_SKIP() << "python3-uno is not installed (scripts/setup installs it)";
        // The folder is made even for the row without settings: there the file is missing, not the
        // profile around it.
        ASSERT_TRUE(QDir().mkpath(userFolder()));
    }

    QString userFolder() const { return m_folder.filePath(QStringLiteral("profile/user")); }
    QString settingsPath() const { return userFolder() + QStringLiteral("/registrymodifications.xcu"); }
    // Lies outside the profile, as a user's dotfiles would, so the link leads into another folder.
    // Its name must not contain quorvel, or the search for leftovers at the end of the test would
    // report it.
    QString dotfile() const { return m_folder.filePath(QStringLiteral(".dotfiles-registrymodifications.xcu")); }

    // Where the settings' bytes live: the link's target for a link.
    QString realPath() const { return GetParam().place == Place::linkToDotfile ? dotfile() : settingsPath(); }

    // Takes the content by value because replace edits in place; the table's own bytes stay as
    // they are. Content without placeholders comes back unchanged.
    static QByteArray withPipe(QByteArray content, const QString& pipe) {
        // With the pipe quorvel-profile-4711 this gives pipe,name=quorvel-profile-4711;urp;
        const QByteArray acceptor = "pipe,name=" + pipe.toUtf8() + ";urp;";
        return content
            .replace(ours, "<item oor:path=\"/org.openoffice.Setup/Office\"><prop oor:name=\"ooSetupConnectionURL\" "
                           "oor:op=\"fuse\"><value>" +
                               acceptor + "</value></prop></item>\n")
            .replace("@pipe@", acceptor);
    }

    // A failed ASSERT leaves this function but not the test that called it, so the caller has to
    // look at HasFatalFailure before going on.
    void arrange(const QString& pipe) {
        const ProfileCase& c = GetParam();
        const QByteArray path = QFile::encodeName(settingsPath());
        switch (c.place) {
        case Place::missing:
            return;
        case Place::fifo:
            // Returns before the file is opened below: opening a FIFO for writing would block
            // until somebody reads from it.
            ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
            return;
        case Place::linkToDotfile:
            // The link dangles for a moment; its target is created below through realPath.
            ASSERT_TRUE(QFile::link(dotfile(), settingsPath()));
            break;
        case Place::file:
            break;
        }
        QFile file(realPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(withPipe(c.content, pipe));
        if (c.paddedTo > 0) {
            // Growing the file fills it with zeros without writing them, so a length just over
            // settingsLimit costs hardly any disk space.
            ASSERT_TRUE(file.resize(c.paddedTo));
        }
        file.close();
        // Comes after the writing, since a file of mode 0400 could not be opened for it, and sets
        // the bits exactly, whatever the umask took away at creation.
        ASSERT_EQ(::chmod(QFile::encodeName(realPath()).constData(), c.mode), 0);
    }

    QByteArray expectedContent(const QString& pipe) const {
        const ProfileCase& c = GetParam();
        // Hides the placeholder of the same name. This is the prop element alone, so that it can
        // either be wrapped in a new item or take the place of the user's prop.
        const QByteArray ours = "<prop oor:name=\"ooSetupConnectionURL\" oor:op=\"fuse\"><value>pipe,name=" +
                                pipe.toUtf8() + ";urp;</value></prop>";
        switch (c.outcome) {
        case Outcome::unchanged: {
            // The pipe must be filled in as arrange did it, or a file left alone would seem to
            // differ.
            QByteArray content = withPipe(c.content, pipe);
            if (c.paddedTo > 0)
                content.resize(c.paddedTo, '\0');
            return content;
        }
        case Outcome::oursAdded: {
            // With no file before, a whole new document is expected, which declares the xsi
            // namespace besides the two in head.
            QByteArray content = c.place == Place::missing
                                     ? QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
</oor:items>
)")
                                     : c.content;
            // The new item goes directly before the last end tag. For head, tipsOff and tail the
            // result is head, tipsOff, the item, tail, with the bytes on both sides untouched.
            const auto end = content.lastIndexOf("</oor:items>");
            return content.insert(end, "<item oor:path=\"/org.openoffice.Setup/Office\">" + ours + "</item>\n");
        }
        case Outcome::userAcceptorReplaced: {
            QByteArray content = c.content;
            const QByteArray theirs = R"(<prop oor:name="ooSetupConnectionURL" oor:op="fuse"><value>socket,host=localhost,port=2002;urp;</value></prop>)";
            // Just the prop is exchanged; the user's item around it and its place in the file
            // remain.
            return content.replace(theirs, ours);
        }
        }
        return {};
    }

    QTemporaryDir m_folder;
};

TEST_P(ClosedProfile, TurnOnChangesOnlyItsOneSettingOrNothing) {
    using Verdict = ImpressPresenter::StartSettings::Verdict;
    const ProfileCase& c = GetParam();
    // The process id keeps test processes running at the same time from sharing a pipe name.
    const QString pipe = QStringLiteral("quorvel-profile-%1").arg(::getpid());
    arrange(pipe);
    if (HasFatalFailure())
        return;
    // The soffice path does not exist, so no office can be started from it, and the profile is
    // named by a file URL, the form in which LibreOffice takes UserInstallation.
    ImpressPresenter presenter(
        {.pipeName = pipe,
         .python = QStringLiteral("/usr/bin/python3"),
         .soffice = QStringLiteral("/nonexistent/soffice"),
         .sofficeArguments = {QStringLiteral("-env:UserInstallation=") +
                              QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("profile"))).toString()},
         .timeout = std::chrono::seconds(30)});
    // What Settings reads from the file without the helper agrees with what the helper's Turn On makes of it.
    const auto before = presenter.startSettings();
    // Must come after startSettings was read into before, because a Turn On that succeeds changes
    // the very file that was judged.
    const auto refusal = presenter.turnOnControlNow(c.replace);
    // A refusal that names an acceptor is a question to the user about a file that was read
    // without trouble; one without it means the file itself was turned down.
    const bool fileRefused = refusal && !refusal->ownAcceptor;
    EXPECT_EQ(before.verdict == Verdict::refused, fileRefused) << before.refusal.toStdString();
    if (fileRefused) {
        EXPECT_EQ(withoutParserWords(before.refusal), withoutParserWords(refusal->sentence));
    } else {
        // Accepting beforehand means there was nothing left to write. OursAlready fits;
        // UserSettingsKept does not, as the item is still to be added, nor does
        // UsersOwnAcceptorAsked, which stays unchanged but is refused.
        EXPECT_EQ(before.verdict == Verdict::accepts, !refusal && c.outcome == Outcome::unchanged);
    }
    if (c.failure.isEmpty()) {
        EXPECT_FALSE(refusal.has_value());
    } else {
        // Has to stop the test here, since the lines below dereference the refusal.
        ASSERT_TRUE(refusal.has_value());
        // The sentence about the user's own acceptor has no place for a path, and arg on a text
        // without a marker would log a warning.
        EXPECT_EQ(refusal->sentence,
                  c.failure.contains(QLatin1StringView("%1")) ? c.failure.arg(settingsPath()) : c.failure);
        EXPECT_EQ(refusal->ownAcceptor, c.ownAcceptor);
    }

    if (c.place == Place::fifo) {
        // Still a FIFO, never opened for writing; and the status probe does not block on it either.
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(settingsPath()).constData(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    } else {
        QFile file(realPath());
        if (c.place == Place::missing && c.outcome == Outcome::unchanged) {
            EXPECT_FALSE(file.exists());
        } else {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), expectedContent(pipe));
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(realPath()).constData(), &info), 0);
            // The mask drops the file type: a regular file of mode 0644 has st_mode 0100644.
            EXPECT_EQ(info.st_mode & 07777, c.place == Place::missing ? 0600u : c.mode);
        }
    }
    // Afterwards: accepting once Turn On succeeded, the same refusal for a file it left alone.
    const auto after = presenter.startSettings();
    // Three endings: accepting after success, refused for a file turned down, and turnOnWrites
    // where the user's own acceptor still stands and Turn On could replace it on request.
    EXPECT_EQ(after.verdict, !refusal ? Verdict::accepts : fileRefused ? Verdict::refused : Verdict::turnOnWrites);
    EXPECT_EQ(after.refusal, before.refusal);
    if (c.place == Place::linkToDotfile) {
        EXPECT_TRUE(QFileInfo(settingsPath()).isSymLink()) << "the settings are still the link the user made";
    }
    // Nothing is left beside the settings: no temporary file, whatever happened.
    for (const QString& folder : {userFolder(), m_folder.path()}) {
        // Hidden is needed because entryList otherwise passes over names starting with a dot. Both
        // folders are searched, since with a link the file that changes lies in the outer one.
        const QStringList left = QDir(folder).entryList({QStringLiteral("*quorvel*")}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, ClosedProfile, ::testing::ValuesIn(profileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An office that ended but whose parent has not reaped it yet stays in the process table as a zombie, without a
// command line: neither the quick look nor the helper takes it for the user's running LibreOffice.
TEST(ClosedProfileBesideAnEndedOffice, AnOfficeEndedButNotReapedIsNotRunning) {
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/python3/dist-packages/uno.py")))
        GTEST_SKIP() << "python3-uno is not installed (scripts/setup installs it)";
    // A real child process is used, because a zombie exists only between a child's end and its
    // parent's wait. The child leaves through _exit, so it runs none of the exit handlers and
    // destructors it inherited from the test program.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) {
        ::prctl(PR_SET_NAME, "soffice.bin");
        ::_exit(0);
    }
    // Set up right after the fork, so the child is reaped even when an ASSERT below leaves the
    // test early, and not before the checks are done.
    const auto reap = qScopeGuard([ended] { ::waitpid(ended, nullptr, 0); });
    // WNOWAIT reports the end but leaves the child unreaped, which keeps it a zombie for the
    // checks below.
    ASSERT_TRUE(waitUntil([ended] {
        // Zeroed because waitid with WNOHANG also returns 0 while the child still runs; si_pid is
        // then 0 and the comparison fails, so the wait goes on.
        siginfo_t info{};
        return ::waitid(P_PID, ended, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == ended;
    }));
    QTemporaryDir configuration;
    SavedEnvironment environment{"XDG_CONFIG_HOME"};
    // Points at a new, empty folder, so a lookup through this variable finds nothing belonging to
    // whoever runs the tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    // The user's own profile, as the program drives it.
    ImpressPresenter presenter({.pipeName = QStringLiteral("quorvel-ended-%1").arg(::getpid()),
                                .python = QStringLiteral("/usr/bin/python3"),
                                .soffice = QStringLiteral("/nonexistent/soffice"),
                                .sofficeArguments = {},
                                .timeout = std::chrono::seconds(30)});
    // Both answers are taken while the guard still holds the child unreaped.
    EXPECT_FALSE(presenter.isRunning());
    EXPECT_EQ(presenter.controlStateNow(), Presenter::ControlState::notRunning);
}

// Settings over a closed LibreOffice whose settings file Turn On refuses: the row says why and offers no Turn On,
// neither before nor after a Turn On the helper refused, and the log tells the reason once.
TEST(ClosedProfileInSettings, ASettingsFileTurnOnRefusesIsNotOfferedAgainAndTheLogSaysWhy) {
    using Status = ProductPermissions::Status;
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/python3/dist-packages/uno.py")))
        GTEST_SKIP() << "python3-uno is not installed (scripts/setup installs it)";
    QTemporaryDir folder;
    const QString settingsPath = folder.filePath(QStringLiteral("profile/user/registrymodifications.xcu"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsPath).path()));
    // The byte E9 opens a three-byte sequence in UTF-8, but a quotation mark follows it, so the
    // file is not valid UTF-8 although its XML is otherwise complete.
    const QByteArray content = head + "<item oor:path=\"/caf\xe9\"/>" + tail;
    {
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ImpressPresenter impress(
        {.pipeName = QStringLiteral("quorvel-settings-%1").arg(::getpid()),
         .python = QStringLiteral("/usr/bin/python3"),
         .soffice = QStringLiteral("/nonexistent/soffice"),
         .sofficeArguments = {QStringLiteral("-env:UserInstallation=") +
                              QUrl::fromLocalFile(folder.filePath(QStringLiteral("profile"))).toString()},
         .timeout = std::chrono::seconds(30)});
    FakeDesktop desktop;
    VarnelModel model{desktop.keyValueStore()};
    ProductPermissions permissions(std::nullopt, impress);
    SettingsPageState page{model, permissions, desktop.autostart()};
    // Waits for two things: the check on the target is over and no queued job is still running.
    // The limit of 60 seconds is twice the presenter's own timeout, so a helper that times out can
    // still be answered.
    const auto answered = [&] {
        return waitUntil(
            [&] {
                return !permissions.isChecking(ProductPermissions::Target::keynote) &&
                       SerialQueue::jobsInFlight() == 0;
            },
            std::chrono::seconds(60));
    };
    const QString why =
        QStringLiteral("LibreOffice's settings %1 are not valid UTF-8, so Quorvel left them as they are.")
            .arg(settingsPath);
    const SettingsPageState::PermissionRow refused{QStringLiteral("LibreOffice Impress"),
                                                   QStringLiteral("Not running \u00b7 ") + why,
                                                   SettingsPageState::Tone::warning, false};
    // Counts the entries whose whole text matches, so a reason logged twice gives 2 and not just a
    // yes.
    const auto logged = [&] {
        return std::count_if(model.log().begin(), model.log().end(), [&](const LogEntry& entry) {
            return entry.text == QStringLiteral("Impress control \u00b7 ") + why;
        });
    };

    page.refreshPermissions();
    ASSERT_TRUE(answered());
    // The Impress status is kept under the keynote target, the same one that requestAutomation is
    // given below.
    EXPECT_EQ(permissions.statuses().at(ProductPermissions::Target::keynote), Status::settingsRefused(why));
    EXPECT_EQ(page.automationRows()[1], refused);
    // Turn On asked for all the same (a press from before the row changed): the helper refuses the same file.
    page.requestAutomation(ProductPermissions::Target::keynote);
    ASSERT_TRUE(answered());
    EXPECT_EQ(page.automationRows()[1], refused);
    page.refreshPermissions();
    ASSERT_TRUE(answered());
    EXPECT_EQ(page.automationRows()[1], refused);
    // By now the reason has come up three times, from two refreshes and one Turn On, and has to
    // stand in the log once.
    EXPECT_EQ(logged(), 1);
    QFile file(settingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared as raw bytes, so the invalid one must still be there too.
    EXPECT_EQ(file.readAll(), content);
}

} // namespace
