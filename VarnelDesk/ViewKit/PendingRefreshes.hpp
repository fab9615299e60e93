#pragma once

template <typename> class CoalescedRefresh;

// How many views have a refresh scheduled, over the whole program (main thread only): test helpers wait for none
// before they look at a view.
class PendingRefreshes {
public:
    static int count() { return s_count; }

private:
    template <typename> friend class CoalescedRefresh;
    static inline int s_count = 0;
};
