// Quorvel's own windows in the window list a desktop without a window channel of its own is read from (the
// accessibility bus): this main thread serves the bus's questions about them, so they come from Qt and a reading
// made here never waits for itself.

#include "atspi/OwnWindowOnBus.hpp"

#include "Platform/AtSpi/AtSpiWindows.hpp"

#include <QWindow>

#include <algorithm>
#include <future>
#include <unistd.h>

namespace {

class OwnWindows : public OwnWindowOnBus {
protected:
    void SetUp() override {
        takesKeyboard = false;
        OwnWindowOnBus::SetUp();
    }

    static std::optional<DesktopWindow> ownNamed(const std::optional<std::vector<DesktopWindow>>& list,
                                                 const QString& title) {
        if (!list)
            return std::nullopt;
        const auto found = std::find_if(list->begin(), list->end(), [&](const DesktopWindow& window) {
            return window.pid == getpid() && window.title == title;
        });
        return found == list->end() ? std::nullopt : std::optional(*found);
    }
};

TEST_F(OwnWindows, AreNamedByAReadingOnTheMainThreadAsQtKnowsThemAndOffItAsItLastSawThem) {
    window->setWindowTitle(QStringLiteral("Quorvel main"));
    AtSpiWindows windows;
    // Its bus is known to be on after its first check.
    std::optional<std::vector<DesktopWindow>> onMain;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (onMain = windows.windows()).has_value(); }, 10000));
    const auto main = ownNamed(onMain, QStringLiteral("Quorvel main"));
    ASSERT_TRUE(main) << "our window is missing: the reading asked this thread over the bus";
    EXPECT_EQ(main->focused, window->windowHandle()->isActive());

    // Named first: a worker reads while this thread runs its event loop.
    auto read = [&windows] { return windows.windows(); };
    auto offMain = std::async(std::launch::async, read);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return offMain.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    const auto seen = ownNamed(offMain.get(), QStringLiteral("Quorvel main"));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->focused, main->focused);
}

} // namespace
