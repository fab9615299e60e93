/*
 * Runs DisplayHandoff::restoreWith once for each table row, with its three operations replaced by
 * lambdas, so the return sequence is tested by its answers alone. A row chooses what activation,
 * output restoration and the full screen request answer. It also fixes the exact log lines, their
 * order and the final bool. The lambdas count their calls and check that the trace they receive is
 * the one passed in.
 */
#include "Handoff/DisplayHandoff.hpp"

#include "HandoffTestSupport.hpp"

#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"

#include <gtest/gtest.h>

namespace {

struct ReturnCase {
    // Becomes the gtest case suffix, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    bool includeOutput;
    // A value makes activation fail with this text; nullopt means it succeeded.
    std::optional<QString> activationError;
    // Matters only when restoreOutput runs, that is with includeOutput set and activation
    // successful; other rows may hold either value.
    bool outputVerified;
    bool withTrace;
    QStringList lines;
    bool result;
    // What giving back the full screen the show took answers; none when it took none.
    std::optional<DisplayHandoff::ReturnOperations::OutputResult> fullScreen;
};

// gtest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const ReturnCase& c, std::ostream* os) {
    *os << c.name;
}

class StopFirstReturn : public ::testing::TestWithParam<ReturnCase> {
protected:
    FakeDesktop desktop;
};

// The fake activation logs only the part from "Stop discovery" on, so this line also proves that
// restoreWith adds the prefix.
const QString activationLine = QStringLiteral("Return to ZEDI · Stop discovery · Impress unavailable");
const QString returnedLine = QStringLiteral("Returned to SOLOstudio.");
const QString startingOutputLine =
    QStringLiteral("ZEDI output · Foreground handoff confirmed. Starting output restoration.");
// Serves both as the fake's answer and as the tail of the expected line, so the two cannot drift
// apart.
const QString notInFront = QStringLiteral("ZEDI is no longer in front. Quorvel left the output window alone.");
const QString anotherApp = QStringLiteral("Another app came forward during the handoff.");
const QString givenBack =
    QStringLiteral("The show had taken ZEDI’s output window out of full screen; it is full screen again.");
const QString notGivenBack = QStringLiteral(
    "The show took ZEDI’s output window out of full screen, and the desktop did not make it full screen again.");

TEST_P(StopFirstReturn, writesItsLinesInOrderAndAnswersWhetherTheReturnWasVerified) {
    const auto& c = GetParam();
    // Rows without a trace pass a null pointer, which restoreWith has to carry through to the
    // operations.
    const auto timing = c.withTrace ? std::make_shared<TransitionTiming>() : nullptr;
    QStringList lines;
    int outputRestorations = 0;
    // A lambda coroutine keeps its captures in the closure object, not in the coroutine frame, so
    // these operations must stay alive until runTask has returned.
    DisplayHandoff::ReturnOperations operations;
    operations.activate = [&](std::shared_ptr<TransitionTiming> trace,
                              LogFunction log) -> QCoro::Task<std::optional<QString>> {
        // Compares pointers: the same trace object must arrive, or null when there is none.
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
    int fullScreenRequests = 0;
    operations.giveBackFullScreen =
        [&]() -> QCoro::Task<std::optional<DisplayHandoff::ReturnOperations::OutputResult>> {
        ++fullScreenRequests;
        co_return c.fullScreen;
    };
    LogFunction log = [&](const QString& line) { lines.append(line); };

    const bool result = runTask(DisplayHandoff::restoreWith(c.includeOutput, timing, log, operations));

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(lines, c.lines);
    // Failed activation must stop the restoration from being attempted at all, not just make its
    // answer count for nothing.
    EXPECT_EQ(outputRestorations, c.includeOutput && !c.activationError ? 1 : 0);
    // The request is made once in every row, even where no full screen was taken or activation
    // fails.
    EXPECT_EQ(fullScreenRequests, 1);
    if (timing) {
        // The closing mark is expected after a failed activation too, since two of the failing
        // rows carry a trace.
        EXPECT_EQ(timingLabels(*timing), (QStringList{"ZEDI activation attempt 1 requested",
                                                      "Return and optional output restoration completed"}));
    }
}

// The rows copy the strings above, which are initialized in order of definition, so those
// constants must stay above the table. A full screen answer is logged before the activation line.
// A false one turns the result false even when the output is verified, as in
// fullScreenNotGivenBackIsNoVerifiedReturn.
const ReturnCase returnCases[] = {
    {"withoutOutput", false, std::nullopt, false, true, {activationLine, returnedLine}, true, std::nullopt},
    {"withoutOutputOrTrace", false, std::nullopt, false, false, {activationLine, returnedLine}, true, std::nullopt},
    {"withOutputVerified",
     true,
     std::nullopt,
     true,
     true,
     {activationLine, returnedLine, startingOutputLine, "ZEDI output · Output restored and verified."},
     true,
     std::nullopt},
    {"withOutputNotVerified",
     true,
     std::nullopt,
     false,
     true,
     {activationLine, returnedLine, startingOutputLine, "ZEDI output · " + notInFront},
     false,
     std::nullopt},
    {"activationFailsWithoutOutput",
     false,
     anotherApp,
     true,
     true,
     {activationLine, "Return to ZEDI · " + anotherApp},
     false,
     std::nullopt},
    {"activationFailsWithOutput",
     true,
     anotherApp,
     true,
     false,
     {activationLine, "Return to ZEDI · " + anotherApp,
      "ZEDI output · Restoration skipped because the foreground handoff did not complete."},
     false,
     std::nullopt},
    {"fullScreenGivenBackFirst",
     false,
     std::nullopt,
     false,
     true,
     {"ZEDI output · " + givenBack, activationLine, returnedLine},
     true,
     DisplayHandoff::ReturnOperations::OutputResult{givenBack, true}},
    {"fullScreenNotGivenBackIsNoVerifiedReturn",
     true,
     std::nullopt,
     true,
     true,
     {"ZEDI output · " + notGivenBack, activationLine, returnedLine, startingOutputLine,
      "ZEDI output · Output restored and verified."},
     false,
     DisplayHandoff::ReturnOperations::OutputResult{notGivenBack, false}},
    {"fullScreenGivenBackThoughActivationFails",
     false,
     anotherApp,
     true,
     true,
     {"ZEDI output · " + givenBack, activationLine, "Return to ZEDI · " + anotherApp},
     false,
     DisplayHandoff::ReturnOperations::OutputResult{givenBack, true}},
};

INSTANTIATE_TEST_SUITE_P(Return, StopFirstReturn, ::testing::ValuesIn(returnCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
