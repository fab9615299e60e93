// What the presenter makes of its helper's answers, against stand-in helpers that answer each request one way: only
// a reply that names its request and says plainly how it went counts, and anything else is the helper failing.

#include "impress/SentencePrinter.hpp"

#include "Platform/Office/Impress/ImpressPresenter.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct AnswerCase {
    const char* name;
    // A Python expression for the bytes written for request `i` (its id).
    const char* reply;
    std::optional<QString> expected;
    friend void PrintTo(const AnswerCase& value, std::ostream* out) { *out << value.name; }
};

// Stand-ins for python3 in a folder of the test's own.
class StandInHelper : public ::testing::Test {
protected:
    // An executable script of this text.
    QString script(const QByteArray& text) {
        const QString path = m_folder.filePath(QStringLiteral("python3"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return {};
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // One that reads the script it is sent, then answers every request with `reply`.
    QString standIn(const char* reply) {
        return script(QByteArray("#!/usr/bin/python3\n"
                                 "import json, sys\n"
                                 "n = int(sys.stdin.buffer.readline()); sys.stdin.buffer.read(n)\n"
                                 "for line in iter(sys.stdin.buffer.readline, b''):\n"
                                 "    i = json.loads(line)['id']\n"
                                 "    sys.stdout.buffer.write(") +
                      reply + ")\n    sys.stdout.buffer.flush()\n");
    }
    ImpressPresenter presenter(const QString& python, std::chrono::milliseconds timeout) {
        return ImpressPresenter({.pipeName = QStringLiteral("quorvel-answers-%1").arg(::getpid()),
                                 .python = python,
                                 .soffice = QStringLiteral("/nonexistent/soffice"),
                                 .sofficeArguments = {QStringLiteral("-env:UserInstallation=") +
                                                      QUrl::fromLocalFile(m_folder.filePath("profile")).toString()},
                                 .timeout = timeout});
    }

    QTemporaryDir m_folder;
};

class HelperAnswer : public StandInHelper, public ::testing::WithParamInterface<AnswerCase> {};

const QString failed = ImpressPresenter::helperFailedText;

const AnswerCase answerCases[] = {
    {"Success", R"(b'{"id": %d, "ok": true}\n' % i)", std::nullopt},
    {"Refusal", R"(b'{"id": %d, "error": "Slide 9 is hidden."}\n' % i)", QStringLiteral("Slide 9 is hidden.")},
    {"StrayLineFirst", R"(b'Warning: something\n{"id": %d, "ok": true}\n' % i)", failed},
    {"ErrorNotText", R"(b'{"id": %d, "error": 42}\n' % i)", failed},
    {"ErrorNull", R"(b'{"id": %d, "error": null}\n' % i)", failed},
    {"NeitherOkNorError", R"(b'{"id": %d}\n' % i)", failed},
    {"OkFalse", R"(b'{"id": %d, "ok": false}\n' % i)", failed},
    {"OkAndError", R"(b'{"id": %d, "ok": true, "error": "No."}\n' % i)", failed},
    {"AnotherRequestsId", R"(b'{"id": %d, "ok": true}\n' % (i + 1))", failed},
    {"NoId", R"(b'{"ok": true}\n')", failed},
    {"NotAnObject", R"(b'[1, 2]\n')", failed},
    {"LongButBounded", R"(b'{"id": %d, "ok": true, "pad": "%s"}\n' % (i, b'x' * 900000))", std::nullopt},
    {"OverlongLine", R"(b'x' * (3 << 20))", failed},
    {"DiesWithoutAnswer", R"(sys.exit(0))", ImpressPresenter::helperStoppedText},
};

TEST_P(HelperAnswer, OnlyAnAnswerToTheRequestCounts) {
    const QString python = standIn(GetParam().reply);
    ASSERT_FALSE(python.isEmpty());
    ImpressPresenter impress = presenter(python, std::chrono::seconds(30));
    EXPECT_EQ(impress.performNow({.kind = PresenterRequest::Kind::next, .slide = 0, .path = {}}), GetParam().expected);
    // A helper that failed is replaced: the next request is its own and answered the same way.
    EXPECT_EQ(impress.performNow({.kind = PresenterRequest::Kind::previous, .slide = 0, .path = {}}),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Replies, HelperAnswer, ::testing::ValuesIn(answerCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SilenceCase {
    const char* name;
    std::chrono::milliseconds timeout;
    QString expected;
    friend void PrintTo(const SilenceCase& value, std::ostream* out) { *out << value.name; }
};

class HelperSilence : public StandInHelper, public ::testing::WithParamInterface<SilenceCase> {};

// A helper that never answers is given up after the time it was given, and the sentence names that time.
TEST_P(HelperSilence, TheSentenceNamesTheTimeTheHelperWasGiven) {
    const QString python = standIn("__import__('time').sleep(600) or b''");
    ASSERT_FALSE(python.isEmpty());
    ImpressPresenter impress = presenter(python, GetParam().timeout);
    EXPECT_EQ(impress.performNow({.kind = PresenterRequest::Kind::next, .slide = 0, .path = {}}), GetParam().expected);
    EXPECT_EQ(impress.helperProcessId(), 0) << "the silent helper was ended";
}

INSTANTIATE_TEST_SUITE_P(Timeouts, HelperSilence,
                         ::testing::Values(SilenceCase{"OneSecond", std::chrono::seconds(1),
                                                       QStringLiteral("Impress did not answer within 1 second.")},
                                           SilenceCase{"TwoSeconds", std::chrono::seconds(2),
                                                       QStringLiteral("Impress did not answer within 2 seconds.")},
                                           SilenceCase{"Fraction", std::chrono::milliseconds(1500),
                                                       QStringLiteral("Impress did not answer within 1.5 seconds.")}),
                         [](const auto& info) { return std::string(info.param.name); });

// A request line nested 100,000 deep reaches the real helper first (through a stand-in that relays for it): the
// helper refuses that line and goes on answering, instead of dying on it.
TEST_F(StandInHelper, TheHelperOutlivesADeeplyNestedRequestLine) {
    const QString python =
        script("#!/usr/bin/python3\n"
               "import json, subprocess, sys\n"
               "n = int(sys.stdin.buffer.readline()); helper_script = sys.stdin.buffer.read(n)\n"
               "helper = subprocess.Popen(['/usr/bin/python3'] + sys.argv[1:], stdin=subprocess.PIPE,\n"
               "                          stdout=subprocess.PIPE)\n"
               "helper.stdin.write(b'%d\\n' % len(helper_script) + helper_script)\n"
               "helper.stdin.write(b'[' * 100000 + b']' * 100000 + b'\\n')\n"
               "helper.stdin.flush()\n"
               "if json.loads(helper.stdout.readline()) != {'id': None, 'error': 'Unknown Impress request.'}:\n"
               "    sys.exit(1)\n"
               "for line in iter(sys.stdin.buffer.readline, b''):\n"
               "    helper.stdin.write(line)\n"
               "    helper.stdin.flush()\n"
               "    sys.stdout.buffer.write(helper.stdout.readline())\n"
               "    sys.stdout.buffer.flush()\n");
    ASSERT_FALSE(python.isEmpty());
    ImpressPresenter impress = presenter(python, std::chrono::seconds(60));
    EXPECT_EQ(impress.performNow({.kind = PresenterRequest::Kind::next, .slide = 0, .path = {}}),
              QStringLiteral("Open an Impress presentation first."));
}

} // namespace
