// The window list a desktop without a window channel of its own is read from: a reader keeps only what it asked the
// bus last time, so after any change on the bus its reading must be what a reader of its own reads first.

#include "atspi/MenuBusTestEnvironment.hpp"
#include "atspi/PrivateBus.hpp"

#include "Platform/AtSpi/AtSpiAccessibility.hpp"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <ostream>

namespace {

using TopLevels = std::vector<AtSpiAccessibility::TopLevel>;

const QString script = QStringLiteral(QUORVEL_SOURCE_DIR "/tests/atspi/gtk_window_changes.py");

// A first reading, by a reader that has kept nothing.
std::optional<TopLevels> firstReading() {
    AtSpiAccessibility fresh;
    return fresh.topLevels();
}

std::string described(const std::optional<TopLevels>& reading) {
    if (!reading)
        return "no reading";
    std::string text;
    for (const auto& window : *reading)
        text += std::to_string(window.pid) + " " + window.applicationName.toStdString() + " \"" +
                window.title.toStdString() + "\"" + (window.active ? " active" : "") + "; ";
    return text;
}

class KeptReading : public ::testing::Test {
public:
    void SetUp() override {
        if (const auto reason = MenuBusTestEnvironment::unavailable())
            GTEST_SKIP() << reason->toStdString();
        ASSERT_EQ(PrivateBus::setAccessibilityEnabled(true).type(), QDBusMessage::ReplyMessage);
    }

    void TearDown() override {
        for (QProcess& application : applications) {
            application.kill();
            application.waitForFinished(5000);
        }
    }

    // Starts an application with its one window and waits until a first reading lists it.
    QProcess& start() {
        QProcess& application = applications.emplace_back();
        application.start(QStringLiteral("/usr/bin/python3"), {script});
        EXPECT_TRUE(application.waitForStarted(5000));
        const pid_t pid = pid_t(application.processId());
        EXPECT_TRUE(settles([pid](const TopLevels& windows) {
            return std::any_of(windows.begin(), windows.end(), [pid](const auto& w) { return w.pid == pid; });
        })) << "the application did not join the accessibility bus";
        return application;
    }

    void tell(QProcess& application, const QByteArray& line) {
        application.write(line + '\n');
        application.waitForBytesWritten(5000);
    }

    // Waits until a first reading satisfies `seen`.
    bool settles(const std::function<bool(const TopLevels&)>& seen) {
        return QTest::qWaitFor(
            [&] {
                const auto reading = firstReading();
                return reading && seen(*reading);
            },
            20000);
    }

    bool changesFrom(const std::optional<TopLevels>& before) {
        return settles([&](const TopLevels& now) { return !before || now != *before; });
    }

    std::deque<QProcess> applications;
};

struct Change {
    const char* name;
    std::function<void(KeptReading&, QProcess& first, QProcess& second)> made;
};

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.name;
}

class KeptReadingAfter : public KeptReading, public ::testing::WithParamInterface<Change> {};

// Both applications run, the second with two windows; the kept reader has read them once. Then the change.
TEST_P(KeptReadingAfter, ReadsWhatAFirstReadingReads) {
    QProcess& first = start();
    QProcess& second = start();
    tell(second, "open Second");
    ASSERT_TRUE(settles([pid = pid_t(second.processId())](const TopLevels& windows) {
        return std::count_if(windows.begin(), windows.end(), [pid](const auto& w) { return w.pid == pid; }) == 2;
    }));
    AtSpiAccessibility kept;
    const auto before = kept.topLevels();
    ASSERT_TRUE(before);
    EXPECT_EQ(kept.topLevels(), before) << "a second reading of an unchanged bus differs";

    GetParam().made(*this, first, second);
    ASSERT_TRUE(changesFrom(before)) << "the change did not reach the bus";
    // Between two first readings, in case the desktop moved on meanwhile.
    const auto expected = firstReading();
    const auto read = kept.topLevels();
    const auto after = firstReading();
    EXPECT_TRUE(read == expected || read == after) << "kept: " << described(read) << "\nfirst: " << described(expected);
}

INSTANTIATE_TEST_SUITE_P(
    Gtk3, KeptReadingAfter,
    ::testing::Values(
        Change{"AWindowOpens", [](KeptReading&, QProcess& first, QProcess&) { first.write("open Third\n"); }},
        Change{"AWindowCloses", [](KeptReading&, QProcess&, QProcess& second) { second.write("close\n"); }},
        Change{"ATitleChanges", [](KeptReading&, QProcess& first, QProcess&) { first.write("title Renamed\n"); }},
        Change{"AnApplicationLeaves",
               [](KeptReading&, QProcess&, QProcess& second) {
                   second.kill();
                   second.waitForFinished(5000);
               }},
        Change{"AnApplicationJoins",
               [](KeptReading& test, QProcess&, QProcess&) {
                   QProcess& third = test.applications.emplace_back();
                   third.start(QStringLiteral("/usr/bin/python3"), {script});
                   third.waitForStarted(5000);
               }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
