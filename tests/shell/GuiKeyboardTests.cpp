#include "Platform/Backend/KeyInjector.hpp"
#include "Platform/Gui/GuiKeyboard.hpp"
#include "ViewKit/State/KeyboardControl.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A session keyboard that is not reached on the first try and is on every later one, as a compositor's keyboard
// that connects on demand.
class SecondTryInjector final : public KeyInjector {
public:
    static inline const QString refusal = QStringLiteral("The compositor's virtual keyboard is not connected yet.");

    std::optional<QString> unavailableReason() override {
        if (m_tries++ == 0)
            return refusal;
        return std::nullopt;
    }
    std::optional<pid_t> focusedProcess() override { return std::nullopt; }
    bool sendKeys(const std::vector<std::pair<std::uint8_t, bool>>&) override { return true; }

private:
    std::atomic<int> m_tries{0};
};

// The refusal and its reason come from one try: a connection made in between never leaves a refusal without words.
TEST(GuiKeyboard, ARefusalCarriesTheReasonOfTheSameTryAndTheNextTryIsOn) {
    GuiKeyboard keyboard(std::make_unique<SecondTryInjector>());
    const auto refused = KeyboardControl::of(keyboard);
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->keysAvailable);
    EXPECT_EQ(refused->caption, SecondTryInjector::refusal);
    EXPECT_EQ(refused->announcement,
              QStringLiteral("Keyboard control is not available. ") + SecondTryInjector::refusal);

    EXPECT_EQ(keyboard.unavailableReason(), std::nullopt);
    EXPECT_NE(keyboard.createKeyEvent(0, true), nullptr);
}

} // namespace
