#include "Handoff/TransitionTiming.hpp"
#include "support/CaseName.hpp"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <clocale>
#include <thread>

namespace {

using namespace std::chrono_literals;

const QRegularExpression
    linePattern(QStringLiteral("^Transition timing · \\+(\\d+\\.\\d) ms · Δ(-?\\d+\\.\\d) ms · (.*)$"));

struct ParsedLine {
    double elapsed;
    double delta;
    QString label;
};

ParsedLine parse(const QString& line) {
    const auto match = linePattern.match(line);
    EXPECT_TRUE(match.hasMatch()) << line.toStdString();
    return {match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3)};
}

QStringList labelsOf(const TransitionTiming& timing) {
    QStringList labels;
    for (const auto& line : timing.lines())
        labels.append(parse(line).label);
    return labels;
}

QStringList numbered(int from, int to) {
    QStringList labels;
    for (int i = from; i <= to; ++i)
        labels.append(QStringLiteral("step %1").arg(i));
    return labels;
}

TEST(TransitionTiming, NewTraceHasNoLines) {
    EXPECT_TRUE(TransitionTiming().lines().isEmpty());
}

TEST(TransitionTiming, MarksBeyondTheCapAreDropped) {
    TransitionTiming timing;
    for (const auto& label : numbered(1, 45))
        timing.mark(label);
    EXPECT_EQ(labelsOf(timing), numbered(1, 40));
}

TEST(TransitionTiming, FinalMarkReplacesTheLastEntryOfAFullTrace) {
    TransitionTiming timing;
    for (const auto& label : numbered(1, 40))
        timing.mark(label);
    timing.markFinal(QStringLiteral("first final"));
    timing.markFinal(QStringLiteral("second final"));
    auto expected = numbered(1, 39);
    expected.append(QStringLiteral("second final"));
    EXPECT_EQ(labelsOf(timing), expected);
}

TEST(TransitionTiming, FinalMarkAppendsWhileThereIsRoom) {
    TransitionTiming timing;
    timing.mark(QStringLiteral("a"));
    timing.markFinal(QStringLiteral("b"));
    timing.mark(QStringLiteral("c"));
    EXPECT_EQ(labelsOf(timing), (QStringList{"a", "b", "c"}));
}

TEST(TransitionTiming, DeltasFollowElapsedTimes) {
    TransitionTiming timing;
    timing.mark(QStringLiteral("first"));
    std::this_thread::sleep_for(3ms);
    timing.mark(QStringLiteral("second"));
    const auto lines = timing.lines();
    ASSERT_EQ(lines.size(), 2);
    const auto first = parse(lines[0]);
    const auto second = parse(lines[1]);
    EXPECT_EQ(first.delta, first.elapsed);
    EXPECT_GE(second.elapsed, first.elapsed + 2.9);
    EXPECT_NEAR(second.delta, second.elapsed - first.elapsed, 0.11);
}

struct MillisecondsCase {
    TransitionTiming::Duration duration;
    const char* text;
};

class TransitionTimingMilliseconds : public ::testing::TestWithParam<MillisecondsCase> {};

TEST_P(TransitionTimingMilliseconds, FormatsWithOneDecimal) {
    EXPECT_EQ(TransitionTiming::milliseconds(GetParam().duration), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Durations, TransitionTimingMilliseconds,
                         ::testing::Values(MillisecondsCase{0ns, "0.0"}, MillisecondsCase{1500ms, "1500.0"},
                                           MillisecondsCase{12340us, "12.3"}, MillisecondsCase{62500us, "62.5"},
                                           MillisecondsCase{3600s, "3600000.0"}, MillisecondsCase{250us, "0.2"},
                                           MillisecondsCase{12250us, "12.2"}, MillisecondsCase{750us, "0.8"},
                                           MillisecondsCase{-1500us, "-1.5"}),
                         [](const auto& info) { return caseName(info.index, QString::fromUtf8(info.param.text)); });

TEST(TransitionTiming, IgnoresALocaleThatWritesDecimalCommas) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    TransitionTiming timing;
    timing.mark(QStringLiteral("label"));
    const auto lines = timing.lines();
    const auto big = TransitionTiming::milliseconds(std::chrono::seconds(1234));
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(previous);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(linePattern.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(big, QStringLiteral("1234000.0"));
}

TEST(TransitionTiming, MarksFromSeveralThreadsAllArriveInClockOrder) {
    TransitionTiming timing;
    constexpr int perThread = 13;
    auto writer = [&timing](const QString& prefix) {
        for (int i = 0; i < perThread; ++i)
            timing.mark(prefix + QString::number(i));
    };
    std::thread restoration(writer, QStringLiteral("restoration "));
    std::thread sampler(writer, QStringLiteral("sampler "));
    writer(QStringLiteral("main "));
    restoration.join();
    sampler.join();

    const auto lines = timing.lines();
    ASSERT_EQ(lines.size(), 3 * perThread);
    double previous = 0;
    QSet<QString> labels;
    for (const auto& line : lines) {
        const auto parsed = parse(line);
        EXPECT_GE(parsed.elapsed, previous);
        previous = parsed.elapsed;
        labels.insert(parsed.label);
    }
    EXPECT_EQ(labels.size(), 3 * perThread);
}

} // namespace

#include "support/FakeDesktop.hpp"

namespace {

TEST(TransitionTimingOnFakeTime, LinesGiveElapsedAndDeltaFromTheClock) {
    FakeDesktop desktop;
    TransitionTiming timing;
    desktop.clock().advance(12340us);
    timing.mark(QStringLiteral("first label"));
    desktop.clock().advance(50160us);
    timing.mark(QStringLiteral("second label"));
    EXPECT_EQ(timing.lines(), (QStringList{QStringLiteral("Transition timing · +12.3 ms · Δ12.3 ms · first label"),
                                           QStringLiteral("Transition timing · +62.5 ms · Δ50.2 ms · second label")}));
}

TEST(TransitionTimingOnFakeTime, TheStartIsTheMomentOfCreation) {
    FakeDesktop desktop;
    desktop.clock().advance(5s);
    TransitionTiming timing;
    desktop.clock().advance(1500ms);
    timing.markFinal(QStringLiteral("done"));
    EXPECT_EQ(timing.lines(), QStringList{QStringLiteral("Transition timing · +1500.0 ms · Δ1500.0 ms · done")});
}

} // namespace
