/*
 * Checks that Notice calls its subscribers on each post while their subscriptions last, including
 * subscriptions that end in the middle of a post or after the notice itself.
 */
#include "Runtime/Notice.hpp"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>

namespace {

TEST(Notice, CallsEverySubscriberInOrderUntilItsSubscriptionGoes) {
    Notice notice;
    QStringList calls;
    auto first = notice.subscribe([&] { calls.append(QStringLiteral("first")); });
    // The optional lets the test destroy this subscription between two posts.
    std::optional<Notice::Subscription> second = notice.subscribe([&] { calls.append(QStringLiteral("second")); });
    notice.post();
    second.reset();
    notice.post();
    EXPECT_EQ(calls, QStringList({"first", "second", "first"}));
}

TEST(Notice, ASubscriberRemovedByAnEarlierOneIsNotCalled) {
    Notice notice;
    int laterCalls = 0;
    Notice::Subscription later;
    // The removal happens while post() is under way, so post() cannot simply call everyone it
    // found at the start.
    auto earlier = notice.subscribe([&] { later.reset(); });
    later = notice.subscribe([&] { ++laterCalls; });
    notice.post();
    EXPECT_EQ(laterCalls, 0);
}

TEST(Notice, ASubscriberMayEndItsOwnSubscriptionWhileCalled) {
    Notice notice;
    int calls = 0;
    Notice::Subscription self;
    self = notice.subscribe([&] {
        ++calls;
        // This drops the subscription of the callback that is still running; the second post must
        // then find nobody.
        self.reset();
    });
    notice.post();
    notice.post();
    EXPECT_EQ(calls, 1);
}

TEST(Notice, ASubscriptionMayOutliveItsNotice) {
    // Declared outside the block so that it is still held when the notice is destroyed.
    Notice::Subscription kept;
    {
        Notice notice;
        kept = notice.subscribe([] {});
    }
    kept.reset(); // nothing left to remove from
    SUCCEED();
}

} // namespace
