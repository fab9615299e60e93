/*
 * Checks the cue history and the log beside it: two newest-first lists capped at 200, the cutting
 * of long texts, the measuring of a cue's run time, the text a cue is searched by and the status
 * labels. The lists are plain values owned by each test and handed to the static functions of
 * CueActivityList. A cue is opened by receive, which returns its id, and changed afterwards by
 * update through that id. Wall-clock time is the fixed value now and run time comes from instants
 * made by at, so no test waits for a real clock.
 */
#include "Engine/CueActivity.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Status = CueActivity::Status;

CueActivity::Instant at(std::chrono::nanoseconds sinceOrigin) {
    return CueActivity::Instant(sinceOrigin);
}

const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);

TEST(CueActivityLog, KeepsTheNewest200LinesNewestFirst) {
    QList<LogEntry> log;
    for (int i = 1; i <= 201; ++i)
        CueActivityList::record(log, QStringLiteral("line %1").arg(i), std::nullopt, now);
    ASSERT_EQ(log.size(), 200);
    EXPECT_EQ(log.front().text, QStringLiteral("line 201"));
    EXPECT_EQ(log.back().text, QStringLiteral("line 2"));
}

TEST(CueActivityLog, LineCarriesItsCueAndTime) {
    QList<LogEntry> log;
    const auto cue = QUuid::createUuid();
    CueActivityList::record(log, QStringLiteral("Running Test · Next."), cue, now);
    CueActivityList::record(log, QStringLiteral("Second"), std::nullopt, now);
    ASSERT_EQ(log.size(), 2);
    // The second record went in front, so index 1 holds the first line, the one given a cue.
    EXPECT_EQ(log[1].cueID, cue);
    EXPECT_EQ(log[1].time, now);
    EXPECT_EQ(log[0].cueID, std::nullopt);
    EXPECT_NE(log[0].id, log[1].id);
}

struct CutCase {
    const char* name;
    QString unit; // one user-perceived character
    int repeats;
    // Counted in units, not in QChars: 1200 flags are 4800 QChars, since a flag is two code points
    // of two QChars each.
    int expectedCharacters;
};

class CueActivityCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(CueActivityCut, LogTextAndDetailAreCutOnWholeCharacters) {
    const auto& param = GetParam();
    const QString text = param.unit.repeated(param.repeats);
    const QString expected = param.unit.repeated(param.expectedCharacters);

    QList<LogEntry> log;
    CueActivityList::record(log, text, std::nullopt, now);
    EXPECT_EQ(log.front().text, expected);

    QList<CueActivity> cues;
    const auto id = CueActivityList::receive(cues, QStringLiteral("/cue"), std::nullopt, now);
    // A detail reaches the list by another way than a log text, yet the same limit must hold for
    // it.
    CueActivityList::update(cues, id, Status::failed, text, at(0ns));
    EXPECT_EQ(cues.front().detail, expected);
}

// The limit is 1200 characters, so 1200 passes whole and 1500 loses 300. The combining unit is a
// letter with two marks, three QChars in all; a cut at 1200 QChars would keep only 400 of them.
INSTANTIATE_TEST_SUITE_P(Texts, CueActivityCut,
                         ::testing::Values(CutCase{"ascii1500", QStringLiteral("a"), 1500, 1200},
                                           CutCase{"exactly1200", QStringLiteral("b"), 1200, 1200},
                                           CutCase{"combining", QString::fromUtf8("e\u0301\u0323"), 1300, 1200},
                                           CutCase{"flags", QString::fromUtf8("\U0001F1E9\U0001F1EA"), 1250, 1200},
                                           CutCase{"short", QString::fromUtf8("\u00e9"), 3, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CueActivityCues, OpeningA201stCueDropsTheOldestAndItsUpdatesAreIgnored) {
    QList<CueActivity> cues;
    const auto oldest = CueActivityList::receive(cues, QStringLiteral("/first"), QStringLiteral("First"), now);
    // The first cue and these 199 fill the list to its limit, so the next receive is the first
    // that has to drop one.
    for (int i = 0; i < 199; ++i)
        CueActivityList::receive(cues, QStringLiteral("/n"), std::nullopt, now);
    ASSERT_EQ(cues.size(), 200);
    EXPECT_EQ(cues.back().id, oldest);

    const auto newest = CueActivityList::receive(cues, QStringLiteral("/last"), std::nullopt, now);
    ASSERT_EQ(cues.size(), 200);
    EXPECT_EQ(cues.front().id, newest);
    EXPECT_EQ(cues.front().status, Status::received);
    // Copied before the two updates, so that the comparison at the end covers the whole list: an
    // id that was dropped and an absent id must both return false and change nothing.
    const auto before = cues;
    EXPECT_FALSE(CueActivityList::update(cues, oldest, Status::completed, std::nullopt, at(1s)));
    EXPECT_FALSE(CueActivityList::update(cues, std::nullopt, Status::completed, std::nullopt, at(1s)));
    EXPECT_EQ(cues, before);
}

TEST(CueActivityCues, DurationIsMeasuredOnlyFromARunningStart) {
    QList<CueActivity> cues;
    const auto never = CueActivityList::receive(cues, QStringLiteral("/never"), std::nullopt, now);
    const auto ran = CueActivityList::receive(cues, QStringLiteral("/ran"), std::nullopt, now);

    // This cue goes straight to completed without ever running, so there is no start to measure
    // from and its duration stays empty.
    CueActivityList::update(cues, never, Status::completed, std::nullopt, at(5s));
    CueActivityList::update(cues, ran, Status::running, std::nullopt, at(10s));
    CueActivityList::update(cues, ran, Status::running, std::nullopt, at(12s)); // a later running restarts the clock
    CueActivityList::update(cues, ran, Status::completed, std::nullopt, at(15s));

    EXPECT_EQ(cues[1].duration, std::nullopt);
    EXPECT_EQ(cues[0].started, at(12s));
    // 15 s minus the second start at 12 s; measuring from the first start at 10 s would give 5 s.
    EXPECT_EQ(cues[0].duration, CueActivity::Duration(3s));
    EXPECT_EQ(cues[0].id, ran); // updated in place
}

TEST(CueActivityCues, AnAbsentDetailClearsTheEarlierOne) {
    QList<CueActivity> cues;
    const auto id = CueActivityList::receive(cues, QStringLiteral("/a"), std::nullopt, now);
    CueActivityList::update(cues, id, Status::skipped, QStringLiteral("Receiver stopped."), at(0ns));
    EXPECT_EQ(cues.front().detail, QStringLiteral("Receiver stopped."));
    // An absent detail means "none now", not "keep the old one"; otherwise a running cue would
    // still show why it was once skipped.
    CueActivityList::update(cues, id, Status::running, std::nullopt, at(0ns));
    EXPECT_EQ(cues.front().detail, std::nullopt);
}

TEST(CueActivitySearch, JoinsNameAddressStatusDetailAndStepTitles) {
    CueActivity cue;
    cue.name = QStringLiteral("Next slide");
    cue.address = QStringLiteral("/keynote/next");
    cue.status = Status::failed;
    cue.detail = QStringLiteral("Command exited with status 1.");
    // The trailing space belongs to the result: the step titles are a part of their own, joined
    // even when there are no steps.
    EXPECT_EQ(cue.searchable(), QStringLiteral("Next slide /keynote/next Failed Command exited with status 1. "));

    cue.name.reset();
    EXPECT_EQ(cue.searchable(), QStringLiteral("/keynote/next Failed Command exited with status 1. "));

    // An empty name is still a name, unlike the reset one above, so its separator stays and the
    // text begins with a space. The absent detail disappears together with its separator.
    cue.name = QString();
    cue.detail.reset();
    cue.steps = {{QUuid::createUuid(), QStringLiteral("Wait 1 s"), Status::completed, std::nullopt},
                 {QUuid::createUuid(), QStringLiteral("Stop"), Status::running, std::nullopt}};
    EXPECT_EQ(cue.searchable(), QStringLiteral(" /keynote/next Failed Wait 1 s Stop"));
}

TEST(CueActivityStatus, LabelsRoundTripAndOtherTextsGiveNone) {
    for (const auto status : allCueStatuses)
        EXPECT_EQ(cueStatusFromRawValue(rawValue(status)), status);
    EXPECT_EQ(cueStatusFromRawValue(QStringLiteral("Unknown address")), Status::unknown);
    EXPECT_EQ(cueStatusFromRawValue(QStringLiteral("Approval required")), Status::approval);
    // Only a whole label counts: the beginning of "Unknown address" gives none rather than
    // Status::unknown.
    EXPECT_EQ(cueStatusFromRawValue(QStringLiteral("Unknown")), std::nullopt);
    EXPECT_EQ(cueStatusFromRawValue(QStringLiteral("received")), std::nullopt);
}

} // namespace
