#include "Handoff/DisplayHandoff.hpp"

#include "HandoffTestSupport.hpp"

#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"

#include <gtest/gtest.h>

namespace {

struct ReturnCase {
    const char* name;
    bool includeOutput;
    std::optional<QString> activationError;
    bool outputVerified;
    bool withTrace;
    QStringList lines;
    bool result;
};

void PrintTo(const ReturnCase& c, std::ostream* os) {
    *os << c.name;
}

class StopFirstReturn : public ::testing::TestWithParam<ReturnCase> {
protected:
    FakeDesktop desktop;
};

const QString activationLine = QStringLiteral("Return to ZEDI · Stop discovery · Impress unavailable");
const QString returnedLine = QStringLiteral("Returned to SOLOstudio.");
const QString startingOutputLine =
    QStringLiteral("ZEDI output · Foreground handoff confirmed. Starting output restoration.");
const QString notInFront = QStringLiteral("ZEDI is no longer in front. Quorvel left the output window alone.");
const QString anotherApp = QStringLiteral("Another app came forward during the handoff.");

TEST_P(StopFirstReturn, writesItsLinesInOrderAndAnswersWhetherTheReturnWasVerified) {
    const auto& c = GetParam();
    const auto timing = c.withTrace ? std::make_shared<TransitionTiming>() : nullptr;
    QStringList lines;
    int outputRestorations = 0;
    DisplayHandoff::ReturnOperations operations;
    operations.activate = [&](std::shared_ptr<TransitionTiming> trace,
                              LogFunction log) -> QCoro::Task<std::optional<QString>> {
        EXPECT_EQ(trace, timing);
        if (trace)
            trace->mark(QStringLiteral("ZEDI activation attempt 1 requested"));
        log(QStringLiteral("Stop discovery · Impress unavailable"));
        co_return c.activationError;
    };
    operations.restoreOutput =
        [&](std::shared_ptr<TransitionTiming> trace) -> QCoro::Task<DisplayHandoff::ReturnOperations::OutputResult> {
        EXPECT_EQ(trace, timing);
        ++outputRestorations;
        co_return DisplayHandoff::ReturnOperations::OutputResult{
            c.outputVerified ? QStringLiteral("Output restored and verified.") : notInFront, c.outputVerified};
    };
    LogFunction log = [&](const QString& line) { lines.append(line); };

    const bool result = runTask(DisplayHandoff::restoreWith(c.includeOutput, timing, log, operations));

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(outputRestorations, c.includeOutput && !c.activationError ? 1 : 0);
    if (timing) {
        EXPECT_EQ(timingLabels(*timing), (QStringList{"ZEDI activation attempt 1 requested",
                                                      "Return and optional output restoration completed"}));
    }
}

const ReturnCase returnCases[] = {
    {"withoutOutput", false, std::nullopt, false, true, {activationLine, returnedLine}, true},
    {"withoutOutputOrTrace", false, std::nullopt, false, false, {activationLine, returnedLine}, true},
    {"withOutputVerified",
     true,
     std::nullopt,
     true,
     true,
     {activationLine, returnedLine, startingOutputLine, "ZEDI output · Output restored and verified."},
     true},
    {"withOutputNotVerified",
     true,
     std::nullopt,
     false,
     true,
     {activationLine, returnedLine, startingOutputLine, "ZEDI output · " + notInFront},
     false},
    {"activationFailsWithoutOutput",
     false,
     anotherApp,
     true,
     true,
     {activationLine, "Return to ZEDI · " + anotherApp},
     false},
    {"activationFailsWithOutput",
     true,
     anotherApp,
     true,
     false,
     {activationLine, "Return to ZEDI · " + anotherApp,
      "ZEDI output · Restoration skipped because the foreground handoff did not complete."},
     false},
};

INSTANTIATE_TEST_SUITE_P(Return, StopFirstReturn, ::testing::ValuesIn(returnCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
