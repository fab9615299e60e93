#pragma once

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class SerialQueue;

// Opens a file or web address with the desktop's opener ("xdg-open") run as a watched child, so that a failure is
// heard rather than taken for success: the answer is a sentence for its exit status, followed by its own words. Some
// openers wait for the application they started; one still running at the limit has handed the item over and is left to
// finish (reaped in the background, never killed).
namespace DesktopOpener {

using namespace std::chrono_literals;

struct Options {
    QString program = QStringLiteral("xdg-open");
    std::chrono::milliseconds limit = 5s;
};

// "varnel.desk.open": the opens, one at a time.
SerialQueue& queue();

// The opener's path on PATH, or none when this system has none.
std::optional<QString> installedOpener(const Options& options = {});

// Suspends the caller until the opener has answered or the limit has passed. None: opened.
QCoro::Task<std::optional<QString>> open(QUrl url, Options options = {});

// One sentence for a failed open, by what was opened and how the opener ended (a wait status; none when unknown).
QString failureSentence(const QUrl& url, const QString& opener, std::optional<int> waitStatus);

// The whole blocking run; runs on the queue. A failure is one sentence, then a blank line and the opener's own words
// where it said any.
std::optional<QString> execute(const QUrl& url, const Options& options = {});

inline constexpr qsizetype errorOutputCap = 1024;

} // namespace DesktopOpener
