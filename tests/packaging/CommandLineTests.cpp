#include "Shell/CommandLine.hpp"
#include "support/CaseName.hpp"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

// The program as a console user runs it: no display of any kind, so whatever answers does so before Qt needs one.
namespace {

struct ConsoleRun {
    QStringList arguments;
    int exitCode;
    QString output; // what stdout starts with
    QString error;  // what stderr holds
};

void PrintTo(const ConsoleRun& run, std::ostream* out) {
    *out << "quorvel " << qPrintable(run.arguments.join(u' '));
}

class Console : public ::testing::TestWithParam<ConsoleRun> {};

TEST_P(Console, AnswersWithoutADisplay) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUORVEL_PROGRAM), GetParam().arguments);
    ASSERT_TRUE(program.waitForFinished(30000)) << qPrintable(program.errorString());
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    const QString error = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), GetParam().exitCode) << qPrintable(error);
    EXPECT_TRUE(output.startsWith(GetParam().output)) << qPrintable(output);
    EXPECT_TRUE(GetParam().error.isEmpty() ? error.isEmpty() : error.contains(GetParam().error)) << qPrintable(error);
}

const QString usage = QStringLiteral("Usage: quorvel [OPTION]...\n");
const QString version = QStringLiteral("Quorvel " QUORVEL_VERSION " (build ");
const QString noDisplay = QStringLiteral("Quorvel needs a graphical desktop");

INSTANTIATE_TEST_SUITE_P(Options, Console,
                         ::testing::Values(ConsoleRun{{"--help"}, 0, usage, {}}, ConsoleRun{{"-h"}, 0, usage, {}},
                                           ConsoleRun{{"-?"}, 0, usage, {}}, ConsoleRun{{"--version"}, 0, version, {}},
                                           ConsoleRun{{"-v"}, 0, version, {}},
                                           // Qt's own options before it change nothing.
                                           ConsoleRun{{"-platform", "xcb", "--version"}, 0, version, {}},
                                           // After "--" nothing is an option, so the program needs its display.
                                           ConsoleRun{{"--", "--help"}, 1, {}, noDisplay},
                                           ConsoleRun{{}, 1, {}, noDisplay}),
                         [](const auto& info) { return caseName(info.index, info.param.arguments.join(u' ')); });

// Every option the help names is documented in the manual page, and the page names no option the help lacks.
TEST(ManualPage, DocumentsTheOptionsTheHelpNames) {
    QFile page(QStringLiteral(QUORVEL_SOURCE_DIR "/packaging/quorvel.1.in"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString roff = QString::fromUtf8(page.readAll());
    static const QRegularExpression helpOption(QStringLiteral("^  (-\\S+), (--\\S+)  "),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression pageOption(QStringLiteral("^\\.TP\\n\\.BR (\\S+) \", \" (\\S+)$"),
                                               QRegularExpression::MultilineOption);
    QStringList inHelp, inPage;
    for (auto matches = helpOption.globalMatch(CommandLine::help()); matches.hasNext();) {
        const auto match = matches.next();
        inHelp << match.captured(1) << match.captured(2);
    }
    for (auto matches = pageOption.globalMatch(roff); matches.hasNext();) {
        const auto match = matches.next();
        inPage << match.captured(1).replace(QStringLiteral("\\-"), QStringLiteral("-"))
               << match.captured(2).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    }
    EXPECT_EQ(inHelp, (QStringList{"-h", "--help", "-v", "--version"}));
    EXPECT_EQ(inPage, inHelp);
}

} // namespace
