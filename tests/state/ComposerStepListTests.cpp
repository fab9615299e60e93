/*
 * Exercises the composer's step list: moving by one place, dragging a card onto another,
 * duplicating and removing. Most tests start from five wait steps whose lengths identify them, so
 * an order can be compared as a string such as "ACBDE". The two parameterised suites take the
 * expected order as their only verdict: "ABCDE" means the request must be refused and nothing may
 * change. Steps are addressed by ID, looked up from their current position just before each call.
 */
#include "ComposerFixture.hpp"

namespace {

// Steps A to E, as waits of 1 to 5 tenths: their titles are all "Wait", so the tests read them by length.
class ComposerStepList : public ComposerTest {
protected:
    // The last argument opens the composer for a new sequence, and add() goes through the step
    // sheet, so the steps are stored in the order they are handed over.
    void SetUp() override {
        open(std::nullopt, std::nullopt, true);
        for (int i = 1; i <= 5; ++i)
            add(waitStep(i));
    }

    // Reads the draft anew each time: after a move or removal the same index names a different
    // step.
    QUuid id(int index) const { return composer->draft().steps.at(index).id(); }

    // The steps as letters, A being the first one added.
    QString order() const {
        // A wait of 3 tenths becomes 'C'. This works for wait steps only, since wait() is
        // dereferenced unchecked.
        QString letters;
        for (const auto& step : composer->draft().steps)
            letters += QChar(static_cast<char16_t>(u'A' + step.wait()->tenths - 1));
        return letters;
    }
};

struct Move {
    const char* name;
    int index;
    int offset;
    // The order afterwards; "ABCDE" also says that canMove must answer false.
    QString order;
};

// The fixture already derives from a gtest class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ComposerMove : public ComposerStepList, public ::testing::WithParamInterface<Move> {};

TEST_P(ComposerMove, ExchangesNeighboursAndStopsAtBothEnds) {
    const auto& param = GetParam();
    const bool expected = param.order != QStringLiteral("ABCDE");
    EXPECT_EQ(composer->canMove(id(param.index), param.offset), expected);
    // Called even when canMove has answered false, so the cases at both ends prove that move
    // itself ignores the request.
    composer->move(id(param.index), param.offset);
    EXPECT_EQ(order(), param.order);
}

INSTANTIATE_TEST_SUITE_P(Offsets, ComposerMove,
                         ::testing::Values(Move{"downB", 1, +1, "ACBDE"}, Move{"upB", 1, -1, "BACDE"},
                                           Move{"upFirst", 0, -1, "ABCDE"}, Move{"downLast", 4, +1, "ABCDE"},
                                           Move{"downFirst", 0, +1, "BACDE"}, Move{"upLast", 4, -1, "ABCED"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One drag: the step at index dragged is dropped on the card at index target, with the texts the
// drag carries.
struct Drop {
    const char* name;
    // Builds the dropped texts from the composer's session and the dragged step.
    std::function<QStringList(const QString& session, const QString& step)> texts;
    int dragged;
    int target;
    QString order;
};

class ComposerDrop : public ComposerStepList, public ::testing::WithParamInterface<Drop> {};

TEST_P(ComposerDrop, MovesOnlyAPayloadOfThisSheetOntoAnotherCard) {
    const auto& param = GetParam();
    const auto texts = param.texts(MappingComposerState::uuidText(composer->dragSession()),
                                   MappingComposerState::uuidText(id(param.dragged)));
    // The return value of drop must agree with the order: true just when a step has moved.
    const bool expected = param.order != QStringLiteral("ABCDE");
    EXPECT_EQ(composer->drop(texts, id(param.target)), expected);
    EXPECT_EQ(order(), param.order);
}

// Joins the two IDs with a colon, the form that drop accepts.
QStringList payload(const QString& session, const QString& step) {
    return {session + QLatin1Char(':') + step};
}

// The dragged step ends at the index its target had. A dropped on D (index 3) leaves BCDE once
// taken out and goes in at 3, giving BCDAE; E dropped on B takes index 1, giving AEBCD. "bracedID"
// is needed because QUuid itself also parses text in braces, so a parse alone would let it
// through.
INSTANTIATE_TEST_SUITE_P(
    Payloads, ComposerDrop,
    ::testing::Values(
        Drop{"downOntoLater", payload, 0, 3, "BCDAE"}, Drop{"upOntoEarlier", payload, 4, 1, "AEBCD"},
        Drop{"ontoItself", payload, 2, 2, "ABCDE"},
        Drop{"twoTexts", [](const QString& s, const QString& t) { return payload(s, t) + payload(s, t); }, 0, 3,
             "ABCDE"},
        Drop{"plainText", [](const QString&, const QString&) { return QStringList{"Move me"}; }, 0, 3, "ABCDE"},
        Drop{"otherSheet",
             [](const QString&, const QString& t) {
                 // A fresh ID stands for another sheet's session; the step ID is a real one, so
                 // the session alone causes the refusal.
                 return payload(MappingComposerState::uuidText(QUuid::createUuid()), t);
             },
             0, 3, "ABCDE"},
        Drop{"malformedID", [](const QString& s, const QString& t) { return payload(s, t.chopped(1)); }, 0, 3, "ABCDE"},
        Drop{"bracedID", [](const QString& s, const QString& t) { return payload(s, "{" + t + "}"); }, 0, 3, "ABCDE"},
        Drop{"unknownStep",
             [](const QString& s, const QString&) {
                 return payload(s, MappingComposerState::uuidText(QUuid::createUuid()));
             },
             0, 3, "ABCDE"},
        Drop{"nothing", [](const QString&, const QString&) { return QStringList{}; }, 0, 3, "ABCDE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposerStepList, ThePayloadIsTheSessionAndTheStepInUpperCase) {
    const auto text = composer->dragPayload(id(0));
    EXPECT_EQ(text, composer->dragSession().toString(QUuid::WithoutBraces).toUpper() + ":" +
                        id(0).toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(text, text.toUpper());
    EXPECT_TRUE(composer->acceptsDrag({text}));
    // The same IDs in lower case are refused: the text must match exactly, not just name the same
    // UUIDs.
    EXPECT_FALSE(composer->acceptsDrag({text.toLower()}));
}

TEST_F(ComposerStepList, TheHighlightLeavesANewerTargetAlone) {
    composer->dragEntered(id(1));
    composer->dragEntered(id(2));
    // Entering the next card can be reported before leaving the previous one, so a leave clears
    // the highlight only if it names the current target.
    composer->dragLeft(id(1));
    EXPECT_EQ(composer->dropTarget(), id(2));
    composer->dragLeft(id(2));
    EXPECT_EQ(composer->dropTarget(), std::nullopt);
}

TEST_F(ComposerStepList, DuplicateStopsAtSixteenStepsAndRemoveLeavesTheAddress) {
    const auto address = composer->draft().address;
    // Five steps and ten copies make fifteen, one below the limit.
    for (int i = 0; i < 10; ++i)
        composer->duplicate(id(1));
    EXPECT_EQ(composer->draft().steps.size(), 15);
    EXPECT_TRUE(composer->canAddStep());
    composer->duplicate(id(4)); // the 16th, directly after the copied step
    EXPECT_EQ(composer->draft().steps.size(), 16);
    EXPECT_EQ(composer->draft().steps.at(5).wait()->tenths, composer->draft().steps.at(4).wait()->tenths);
    EXPECT_NE(composer->draft().steps.at(5).id(), id(4));
    EXPECT_FALSE(composer->canAddStep());
    // At the limit duplicate does nothing, rather than replacing or dropping a step.
    composer->duplicate(id(0));
    EXPECT_EQ(composer->draft().steps.size(), 16);

    // Removes the first step until none is left; id(0) must be read again on each pass because the
    // next step has moved up.
    while (composer->hasSteps())
        composer->remove(id(0));
    EXPECT_EQ(composer->draft().address, address);
    EXPECT_TRUE(composer->canAddStep());
}

// The original goes in approved and enabled, so the copy's state can only come from duplicate: a
// copied script has to be approved again before it counts as approved.
TEST_F(ComposerTest, ADuplicatedScriptMovesToTheMappingDisabledAndUnapproved) {
    open(std::nullopt, std::nullopt, true);
    add(approvedScript(QStringLiteral("Lights"), QStringLiteral("/show/sequence")));
    composer->duplicate(composer->draft().steps.front().id());
    ASSERT_EQ(composer->draft().steps.size(), 2);
    const auto* copy = composer->draft().steps.at(1).script();
    EXPECT_EQ(copy->address(), QStringLiteral("/show/sequence"));
    EXPECT_FALSE(copy->isApproved());
    EXPECT_FALSE(copy->enabled());
}

} // namespace
