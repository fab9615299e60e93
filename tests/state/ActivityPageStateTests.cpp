#include "Pages/Activity/State/ActivityListModel.hpp"
#include "Pages/Activity/State/ActivityPageState.hpp"
#include "Pages/Activity/State/ActivityRowText.hpp"
#include "support/CaseName.hpp"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using Status = CueActivity::Status;
using S = ActivitySeverity;

QDateTime at(int hour, int minute, int second, int ms = 0) {
    return QDateTime(QDate(2026, 3, 14), QTime(hour, minute, second, ms), Qt::UTC);
}

LogEntry line(const QString& text, QDateTime time, std::optional<QUuid> cueID = std::nullopt) {
    return {QUuid::createUuid(), time, text, cueID};
}

CueActivity cue(const QString& address, std::optional<QString> name, Status status, QDateTime time,
                std::optional<QString> detail = std::nullopt) {
    CueActivity record;
    record.id = QUuid::createUuid();
    record.time = time;
    record.address = address;
    record.name = std::move(name);
    record.status = status;
    record.detail = std::move(detail);
    return record;
}

// A log and cue records of every kind the filters tell apart, newest first as the model keeps them.
class ActivityFixture : public ::testing::Test {
protected:
    const QUuid linkedCue = QUuid::createUuid();
    QList<LogEntry> log{
        line(QStringLiteral("Receiver failed \u00B7 Receiver ended unexpectedly."), at(9, 5, 0)),
        line(QStringLiteral("Completed /keynote/next \u2192 Keynote Next."), at(9, 4, 0)),
        line(QStringLiteral("Completed Test \u00B7 Caf\u00E9 Lights."), at(9, 3, 30)),
        line(QStringLiteral("Transition timing \u00B7 +1.0 ms \u00B7 \u03941.0 ms \u00B7 Stop gate"), at(9, 3, 0)),
        line(QStringLiteral("Test \u00B7 Lights failed \u00B7 Timed out."), at(9, 2, 0), linkedCue),
        line(QStringLiteral("Receiver busy. Dropped 2 UDP packets."), at(9, 1, 0)),
        line(QStringLiteral("Listening on 127.0.0.1:9000 (UDP)."), at(9, 0, 0)),
    };
    QList<CueActivity> cues{
        cue(QStringLiteral("/lights/caf\u00E9"), QStringLiteral("Caf\u00E9 Lights"), Status::completed, at(9, 4, 30)),
        cue(QStringLiteral("/keynote/next"), QStringLiteral("Keynote Next"), Status::failed, at(9, 4, 0),
            QStringLiteral("Action timed out after 30 seconds.")),
        cue(QStringLiteral("/show/go"), std::nullopt, Status::approval, at(9, 2, 30)),
        cue(QStringLiteral("/nowhere"), std::nullopt, Status::unknown, at(9, 1, 30)),
    };

    QStringList shownTexts(const ActivityPageState& state) const {
        const auto shown = state.shown(log, cues);
        QStringList texts;
        for (const auto& record : shown.cues)
            texts.append(record.address);
        for (const auto& entry : shown.rows)
            texts.append(entry.text.left(18));
        return texts;
    }
};

struct FilterCase {
    const char* name;
    bool diagnostics;
    std::optional<S> severity;
    const char16_t* query;
    QStringList expected; // cue addresses, then the first 18 characters of each line
};

void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.name;
}

class ActivityFilters : public ActivityFixture, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ActivityFilters, ShowWhatPasses) {
    ActivityPageState state;
    state.setDiagnostics(GetParam().diagnostics);
    state.setSeverity(GetParam().severity);
    state.setQuery(QString::fromUtf16(GetParam().query));
    EXPECT_EQ(shownTexts(state), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ActivityFilters,
    ::testing::Values(
        // Operations hides diagnostic lines, lines of a cue and the cues' own traffic.
        FilterCase{"operations",
                   false,
                   std::nullopt,
                   u"",
                   {"/lights/café", "/keynote/next", "/show/go", "/nowhere", "Receiver failed · ", "Completed Test · C",
                    "Receiver busy. Dro", "Listening on 127.0"}},
        // Diagnostics shows every line and no cue.
        FilterCase{"diagnostics",
                   true,
                   std::nullopt,
                   u"",
                   {"Receiver failed · ", "Completed /keynote", "Completed Test · C", "Transition timing ",
                    "Test · Lights fail", "Receiver busy. Dro", "Listening on 127.0"}},
        FilterCase{
            "operations success", false, S::success, u"", {"/lights/café", "Completed Test · C", "Listening on 127.0"}},
        FilterCase{"operations warning", false, S::warning, u"", {"/show/go", "/nowhere", "Receiver busy. Dro"}},
        FilterCase{"operations error", false, S::error, u"", {"/keynote/next", "Receiver failed · "}},
        FilterCase{"operations information", false, S::info, u"", {}},
        FilterCase{"diagnostics information", true, S::info, u"", {"Transition timing "}},
        FilterCase{"diagnostics error", true, S::error, u"", {"Receiver failed · ", "Test · Lights fail"}},
        // Cues ignore case and diacritics; log lines ignore only case.
        FilterCase{"query without accent", false, std::nullopt, u"CAFE", {"/lights/café"}},
        FilterCase{"query with accent", false, std::nullopt, u"caf\u00E9", {"/lights/café", "Completed Test · C"}},
        // A cue's status label, detail and name are searched.
        FilterCase{"query on status label", false, std::nullopt, u"approval REQUIRED", {"/show/go"}},
        FilterCase{"query on detail", false, std::nullopt, u"timed out", {"/keynote/next"}},
        FilterCase{"query and level", true, S::error, u"timed", {"Test · Lights fail"}},
        // One blank is a query: only texts holding a blank pass (every cue's searchable text has one).
        FilterCase{"blank query",
                   false,
                   std::nullopt,
                   u" ",
                   {"/lights/café", "/keynote/next", "/show/go", "/nowhere", "Receiver failed · ", "Completed Test · C",
                    "Receiver busy. Dro", "Listening on 127.0"}},
        FilterCase{"two blanks", false, std::nullopt, u"  ", {}}),
    [](const auto& info) { return caseName(QString::fromUtf8(info.param.name)); });

TEST(ActivityRowText, AFailureSplitsAtItsFirstBlankLineIntoSentenceAndToolWords) {
    using ActivityRowText::Explained;
    EXPECT_EQ(ActivityRowText::explained(QStringLiteral("Timed out.")), (Explained{"Timed out.", ""}));
    EXPECT_EQ(ActivityRowText::explained(QStringLiteral("One line\nand its second")),
              (Explained{"One line\nand its second", ""}));
    EXPECT_EQ(ActivityRowText::explained(QStringLiteral("No browser.\n\na: not found\n\nb: not found\n")),
              (Explained{"No browser.", "a: not found\n\nb: not found"}));
}

TEST_F(ActivityFixture, FreshStateShowsOperationsForAllLevelsAndNothingSelected) {
    const ActivityPageState state;
    EXPECT_FALSE(state.diagnostics());
    EXPECT_EQ(state.severity(), std::nullopt);
    EXPECT_TRUE(state.query().isEmpty());
    EXPECT_EQ(state.selected(), std::nullopt);
    const auto nothing = state.shown({}, {});
    EXPECT_EQ(state.emptyText(nothing, {}, {}), QStringLiteral("No activity yet"));
    EXPECT_FALSE(ActivityPageState::canCopy(nothing));
    EXPECT_FALSE(ActivityPageState::canClear({}, {}));
    EXPECT_EQ(state.cueSectionTitle(nothing), std::nullopt);
    EXPECT_EQ(state.logSectionTitle(nothing), std::nullopt);
}

TEST_F(ActivityFixture, SectionsAndEmptyTextsFollowWhatIsShown) {
    ActivityPageState state;
    auto shown = state.shown(log, cues);
    EXPECT_EQ(state.cueSectionTitle(shown), QStringLiteral("OSC Commands"));
    EXPECT_EQ(state.logSectionTitle(shown), QStringLiteral("System and Local Tests"));
    EXPECT_EQ(state.emptyText(shown, log, cues), std::nullopt);

    state.setDiagnostics(true);
    shown = state.shown(log, cues);
    EXPECT_EQ(state.cueSectionTitle(shown), std::nullopt);
    EXPECT_EQ(state.logSectionTitle(shown), QStringLiteral("Diagnostic Log"));

    // Cues but an empty log in Diagnostics: nothing matches, and Clear Log still has work.
    shown = state.shown({}, cues);
    EXPECT_EQ(state.emptyText(shown, {}, cues), QStringLiteral("No matching activity"));
    EXPECT_FALSE(ActivityPageState::canCopy(shown));
    EXPECT_TRUE(ActivityPageState::canClear({}, cues));

    // Only lines Operations hides, and no cues.
    state.setDiagnostics(false);
    const QList<LogEntry> hidden{log[1], log[3], log[4]};
    shown = state.shown(hidden, {});
    EXPECT_EQ(state.logSectionTitle(shown), std::nullopt);
    EXPECT_EQ(state.emptyText(shown, hidden, {}), QStringLiteral("No matching activity"));
}

TEST_F(ActivityFixture, SelectionIsLookedUpInWhatTheFiltersShow) {
    ActivityPageState state;
    const auto target = cues[0]; // "Café Lights", completed
    state.setSelected(target.id);
    EXPECT_EQ(state.selectedCue(state.shown(log, cues)), target);
    EXPECT_EQ(state.selectedLogLine(state.shown(log, cues)), std::nullopt);

    // Hidden by the search or the level: no details, the identifier kept.
    state.setQuery(QStringLiteral("keynote"));
    EXPECT_FALSE(state.hasDetails(state.shown(log, cues)));
    EXPECT_EQ(state.selected(), target.id);
    state.setQuery({});
    state.setSeverity(S::error);
    EXPECT_FALSE(state.hasDetails(state.shown(log, cues)));
    state.setSeverity(std::nullopt);
    EXPECT_EQ(state.selectedCue(state.shown(log, cues)), target);

    // Gone from the records (Clear Log): no details.
    EXPECT_FALSE(state.hasDetails(state.shown({}, {})));

    // A log line is found the same way.
    state.setSelected(log[0].id);
    EXPECT_EQ(state.selectedLogLine(state.shown(log, cues)), log[0]);
    EXPECT_EQ(state.selectedCue(state.shown(log, cues)), std::nullopt);

    // Only a real change of mode clears the selection.
    state.setDiagnostics(false);
    EXPECT_EQ(state.selected(), log[0].id);
    state.setDiagnostics(true);
    EXPECT_EQ(state.selected(), std::nullopt);
}

TEST(ActivityExport, HeaderLinesOldestFirstWithUTCMilliseconds) {
    const QDateTime same = at(10, 0, 1, 7);
    CueActivity timedOut = cue(QStringLiteral("/keynote/next"), QStringLiteral("Keynote Next"), Status::failed, same,
                               QStringLiteral("Action timed out after 30 seconds."));
    timedOut.steps = {{QUuid::createUuid(), QStringLiteral("Next"), Status::failed, std::nullopt},
                      {QUuid::createUuid(), QStringLiteral("Wait"), Status::skipped, std::nullopt}};
    const QList<CueActivity> cues{timedOut,
                                  cue(QStringLiteral("/nowhere"), std::nullopt, Status::unknown, at(9, 59, 59, 999))};
    const QList<LogEntry> log{
        line(QStringLiteral("Receiver failed \u00B7 timed out\nsecond line"), same),
        line(QStringLiteral("Action timed out after 30 seconds."),
             QDateTime(QDate(2026, 3, 14), QTime(11, 0), QTimeZone(3600))),
    };

    ActivityPageState state;
    state.setSeverity(S::error);
    state.setQuery(QStringLiteral("timed"));
    EXPECT_EQ(state.exportText(state.shown(log, cues)),
              QStringLiteral("Operations \u00B7 Level: Error \u00B7 Search: timed\n"
                             "2026-03-14T10:00:00.000Z [Error] Action timed out after 30 seconds.\n"
                             "2026-03-14T10:00:01.007Z [Error] Receiver failed \u00B7 timed out\nsecond line\n"
                             "2026-03-14T10:00:01.007Z [Failed] Keynote Next /keynote/next Failed Action timed out "
                             "after 30 seconds. Next Wait"));

    state.setSeverity(std::nullopt);
    state.setQuery({});
    EXPECT_EQ(state.exportText(state.shown(log, cues)),
              QStringLiteral("Operations \u00B7 Level: All \u00B7 Search: All\n"
                             "2026-03-14T09:59:59.999Z [Unknown address] /nowhere Unknown address \n"
                             "2026-03-14T10:00:00.000Z [Error] Action timed out after 30 seconds.\n"
                             "2026-03-14T10:00:01.007Z [Error] Receiver failed \u00B7 timed out\nsecond line\n"
                             "2026-03-14T10:00:01.007Z [Failed] Keynote Next /keynote/next Failed Action timed out "
                             "after 30 seconds. Next Wait"));

    state.setDiagnostics(true);
    state.setQuery(QStringLiteral(" "));
    state.setSeverity(S::info);
    EXPECT_EQ(state.exportText(state.shown(log, cues)),
              QStringLiteral("Diagnostics \u00B7 Level: Information \u00B7 Search:  "));
}

TEST(ActivityLayout, SplitsFromSixHundredSeventyPoints) {
    EXPECT_FALSE(ActivityPageState::usesSplit(669));
    EXPECT_TRUE(ActivityPageState::usesSplit(670));
}

struct ClockCase {
    const char* locale;
    const char* shortTime; // a log row: hours and minutes
    const char* clockTime; // a cue row and the details: with seconds
    friend void PrintTo(const ClockCase& value, std::ostream* out) { *out << value.locale; }
};

class ActivityClock : public ::testing::TestWithParam<ClockCase> {};

// Blanks of any width (a narrow no-break space before "PM") are compared as one plain blank.
QString plainBlanks(QString text) {
    return text.replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x00A0), QLatin1Char(' '));
}

TEST_P(ActivityClock, TimesKeepTheLocalesOwnSeparatorsAndOnlyCueTimesShowSeconds) {
    const QDateTime time = QDateTime(QDate(2026, 3, 14), QTime(15, 7, 9, 400), Qt::LocalTime);
    const QLocale locale(QString::fromLatin1(GetParam().locale));
    EXPECT_EQ(plainBlanks(ActivityRowText::shortTime(time, locale)), GetParam().shortTime);
    EXPECT_EQ(plainBlanks(ActivityRowText::clockTime(time, locale)), GetParam().clockTime);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, ActivityClock,
    ::testing::Values(ClockCase{"fi_FI", "15.07", "15.07.09"}, ClockCase{"da_DK", "15.07", "15.07.09"},
                      ClockCase{"fr_CA", "15 h 07", "15 h 07 min 09 s"}, ClockCase{"de_DE", "15:07", "15:07:09"},
                      ClockCase{"en_GB", "15:07", "15:07:09"}, ClockCase{"en_US", "3:07 PM", "3:07:09 PM"},
                      ClockCase{"zh_CN", "15:07", "15:07:09"}, ClockCase{"C", "15:07", "15:07:09"}),
    [](const auto& info) { return std::string(info.param.locale); });

TEST(ActivityRowText, EveryLocalesClockTimeHasSecondsAndNoTimeZone) {
    const QDateTime time = QDateTime(QDate(2026, 3, 14), QTime(15, 7, 9), Qt::LocalTime);
    const QDateTime later = time.addSecs(1);
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const QString clock = ActivityRowText::clockTime(time, locale);
        EXPECT_NE(clock, ActivityRowText::clockTime(later, locale)) << locale.name().toStdString();
        EXPECT_FALSE(clock.contains(time.timeZoneAbbreviation())) << locale.name().toStdString();
    }
}

TEST(ActivityRowText, RowsAreSpokenInTheOrderTheyArePainted) {
    CueActivity named = cue(QStringLiteral("/web/1"), QStringLiteral("Web page 1"), Status::completed, at(9, 4, 5));
    named.duration = std::chrono::milliseconds(12);
    const QString time = ActivityRowText::clockTime(named.time);
    EXPECT_EQ(ActivityListModel::spokenText(named), time + QStringLiteral(", Web page 1, /web/1, 12.0 ms, Completed"));
    const CueActivity bare = cue(QStringLiteral("/nowhere"), std::nullopt, Status::unknown, at(9, 4, 5));
    EXPECT_EQ(ActivityListModel::spokenText(bare), time + QStringLiteral(", /nowhere, ") + rawValue(Status::unknown));
    const LogEntry stopped = line(QStringLiteral("Receiver stopped."), at(9, 4, 5));
    EXPECT_EQ(ActivityListModel::spokenText(stopped), QStringLiteral("Information, ") +
                                                          ActivityRowText::shortTime(stopped.time) +
                                                          QStringLiteral(", Receiver stopped."));
}

TEST(ActivityRowText, DurationsHaveOneDecimalAndAFullStop) {
    EXPECT_EQ(ActivityRowText::duration(std::chrono::microseconds(1234567)), QStringLiteral("1234.6 ms"));
    EXPECT_EQ(ActivityRowText::duration(std::chrono::nanoseconds(0)), QStringLiteral("0.0 ms"));
}

} // namespace
