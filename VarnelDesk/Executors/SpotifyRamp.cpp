#include "Executors/SpotifyRamp.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace SpotifyRamp {

Duration length(int tenths) {
    return std::chrono::milliseconds(100) * tenths;
}

double progress(Duration elapsed, int tenths) {
    if (tenths <= 0)
        return 1.0;
    // Whole seconds plus attoseconds / 10^18, so an exact tick reads as the nearest double of its decimal value.
    const auto whole = std::chrono::floor<std::chrono::seconds>(elapsed);
    const double attoseconds = double((elapsed - whole).count()) * 1e9;
    const double seconds = double(whole.count()) + attoseconds / 1e18;
    return std::min(seconds / (tenths / 10.0), 1.0);
}

int value(int from, int to, double progress) {
    const double eased = (1.0 - std::cos(std::numbers::pi * progress)) * 0.5;
    return int(std::round(from + (to - from) * eased));
}

Duration untilNextStep(Duration elapsed, int tenths) {
    return std::clamp<Duration>(length(tenths) - elapsed, Duration::zero(), tick);
}

std::optional<int> correction(int target, int actual) {
    const int past = 2 * target - actual;
    if (std::abs(target - actual) != 1 || !isValidVolume(past))
        return std::nullopt;
    return past;
}

std::vector<Step> plan(int from, int to, int tenths) {
    std::vector<Step> steps;
    if (from == to)
        return steps;
    int last = from;
    Duration elapsed{};
    for (int n = 1;; ++n) {
        elapsed += untilNextStep(elapsed, tenths);
        const double p = progress(elapsed, tenths);
        const int v = value(from, to, p);
        if (v != last) {
            steps.push_back({n, v});
            last = v;
        }
        if (p >= 1.0)
            return steps;
    }
}

} // namespace SpotifyRamp
