#pragma once

#include "ViewKit/PendingRefreshes.hpp"

#include <QEvent>
#include <QFlags>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

// The one kind of change of a view that redraws as a whole.
enum class AnyChange { any = 0x1 };

// Tells when a widget is shown.
class ShowWatcher final : public QObject {
public:
    ShowWatcher(QWidget* widget, std::function<void()> shown) : m_shown(std::move(shown)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            m_shown();
        return false;
    }

private:
    std::function<void()> m_shown;
};

// A view's refresh, run at most once per frame however many changes arrive, and told which kinds of change it
// covers, so that it redraws only what they touch. A change after a quiet spell refreshes on the next turn of the
// event loop; changes within a frame of the end of the last refresh wait until that frame has passed. A zero timer
// alone would refresh after every batch of events, and a flood of cues (thousands a second, each its own batch)
// would spend the main thread, which the cue engine shares, on the page; counting the frame from the refresh's end
// leaves the engine a frame of the main thread after each refresh, however slow the page. Changes that keep coming
// for longer than `sustained` (a chatty sender's flood) are refreshed at most once per `floodFrame` until a quiet
// spell: at 100,000 datagrams a second the receiver's stream holds 320 µs, and sixty redraws a second of a page
// that changes on every cue would cost the engine a third of them; nobody reads a list that scrolls that fast.
// Given its view, the helper keeps a refresh that falls due while the view is hidden (another page is shown) until
// the view is shown again.
//
//     enum class Change { cues = 0x1, settings = 0x2 };
//     CoalescedRefresh<Change> m_refresh{[this](auto changes) { refresh(changes); }};
//     connect(&model, &VarnelModel::cuesChanged, this, [this] { m_refresh.request(Change::cues); });
//
// `Change` is an enumeration of single bits; the view owns the helper, so no refresh outlives it.
template <typename Change = AnyChange> class CoalescedRefresh final {
public:
    using Changes = QFlags<Change>;
    static constexpr std::chrono::milliseconds frame{16};
    static constexpr std::chrono::milliseconds sustained{250};
    static constexpr std::chrono::milliseconds floodFrame{100};
    static constexpr Changes everything = Changes::fromInt(~0);

    explicit CoalescedRefresh(std::function<void(Changes)> refresh) : CoalescedRefresh(nullptr, std::move(refresh)) {}
    CoalescedRefresh(QWidget* view, std::function<void(Changes)> refresh)
        : m_view(view), m_refresh(std::move(refresh)) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            --PendingRefreshes::s_count;
            if (m_view && !m_view->isVisible())
                m_waitingForView = true;
            else
                flush();
        });
        if (view)
            m_watcher = std::make_unique<ShowWatcher>(view, [this] {
                m_waitingForView = false;
                schedule();
            });
    }
    ~CoalescedRefresh() {
        if (m_timer.isActive())
            --PendingRefreshes::s_count;
    }
    CoalescedRefresh(const CoalescedRefresh&) = delete;
    CoalescedRefresh& operator=(const CoalescedRefresh&) = delete;

    // Notes changes for the next refresh, which is scheduled if it is not yet.
    void request(Changes changes = everything) {
        m_pending |= changes;
        schedule();
    }

    // Runs the pending refresh now, if there is one, hidden view or not (tests, and input that must show at once).
    void flush() {
        if (!m_pending || m_refreshing)
            return;
        if (m_timer.isActive()) {
            m_timer.stop();
            --PendingRefreshes::s_count;
        }
        m_waitingForView = false;
        const Changes changes = std::exchange(m_pending, Changes());
        m_refreshing = true;
        m_refresh(changes); // may request again: that refresh waits for the next frame
        m_refreshing = false;
        m_lastEnd = std::chrono::steady_clock::now();
        schedule();
    }

    bool isPending() const { return bool(m_pending); }

private:
    void schedule() {
        if (!m_pending || m_refreshing || m_waitingForView || m_timer.isActive())
            return;
        const auto now = std::chrono::steady_clock::now();
        const auto sinceLast = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastEnd);
        if (sinceLast > m_interval) // a quiet spell: the changes that come now start a new run
            m_changingSince = now;
        m_interval = now - m_changingSince > sustained ? floodFrame : frame;
        ++PendingRefreshes::s_count;
        m_timer.start(std::max(m_interval - sinceLast, std::chrono::milliseconds(0)));
    }

    QPointer<QWidget> m_view;
    std::function<void(Changes)> m_refresh;
    QTimer m_timer;
    std::unique_ptr<ShowWatcher> m_watcher;
    Changes m_pending;
    bool m_refreshing = false;
    bool m_waitingForView = false;
    std::chrono::steady_clock::time_point m_lastEnd;
    std::chrono::steady_clock::time_point m_changingSince;
    std::chrono::milliseconds m_interval = frame;
};
