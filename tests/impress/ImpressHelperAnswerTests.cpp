// What the presenter makes of its helper's answers, against stand-in helpers that answer each request one way: only
// a reply that names its request and says plainly how it went counts, and anything else is the helper failing.

#include "impress/SentencePrinter.hpp"

#include "Platform/Office/Impress/ImpressPresenter.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

class HelperAnswer : public ::testing::TestWithParam<AnswerCase> {
protected:
    // A stand-in for python3 that reads the script it is sent, then answers every request with `reply`.
    QString standIn(const char* reply) {
        const QString path = m_folder.filePath(QStringLiteral("python3"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("#!/usr/bin/python3\n"
                   "import json, sys\n"
                   "n = int(sys.stdin.buffer.readline()); sys.stdin.buffer.read(n)\n"
                   "for line in iter(sys.stdin.buffer.readline, b''):\n"
                   "    i = json.loads(line)['id']\n"
                   "    sys.stdout.buffer.write(");
        file.write(reply);
        file.write(")\n    sys.stdout.buffer.flush()\n");
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    QTemporaryDir m_folder;
};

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
    ImpressPresenter presenter({.pipeName = QStringLiteral("quorvel-answers-%1").arg(::getpid()),
                                .python = python,
                                .soffice = QStringLiteral("/nonexistent/soffice"),
                                .sofficeArguments = {},
                                .timeout = std::chrono::seconds(30)});
    EXPECT_EQ(presenter.performNow({.kind = PresenterRequest::Kind::next, .slide = 0, .path = {}}), GetParam().expected);
    // A helper that failed is replaced: the next request is its own and answered the same way.
    EXPECT_EQ(presenter.performNow({.kind = PresenterRequest::Kind::previous, .slide = 0, .path = {}}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Replies, HelperAnswer, ::testing::ValuesIn(answerCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
