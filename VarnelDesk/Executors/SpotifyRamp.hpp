#pragma once

#include <chrono>
#include <optional>
#include <vector>

// The arithmetic of Spotify volume fades, kept apart from timers and Apple Events so it can be checked exactly.
namespace SpotifyRamp {

using Duration = std::chrono::nanoseconds;

inline constexpr std::chrono::milliseconds tick{50};
inline constexpr int minimumVolume = 0;
inline constexpr int maximumVolume = 100;
inline constexpr int restoreTries = 3;
inline constexpr std::chrono::milliseconds restorePause{150};
inline constexpr std::chrono::seconds playbackWait{2};
inline constexpr std::chrono::milliseconds playbackPoll{50};

constexpr bool isValidVolume(long long volume) {
    return volume >= minimumVolume && volume <= maximumVolume;
}

// A fade of `tenths` tenths of a second lasts tenths × 100 ms.
Duration length(int tenths);

// Progress from 0 to 1 after `elapsed`, capped at 1; the elapsed time is read as seconds in double precision.
double progress(Duration elapsed, int tenths);

// The raised-cosine eased volume at progress p, rounded to the nearest integer, halves away from zero.
int value(int from, int to, double progress);

// How long to sleep before the next step: one tick, but never past the ramp's end.
Duration untilNextStep(Duration elapsed, int tenths);

// The one-step correction past the target when a read volume is off by exactly 1, if it stays in range.
std::optional<int> correction(int target, int actual);

struct Step {
    int tick = 0;   // 1 for the first step, one tick after the start
    int volume = 0; // the value sent at that step
    bool operator==(const Step&) const = default;
};

// The volumes a ramp sends when every wake-up comes exactly on time: only the steps that change the value.
std::vector<Step> plan(int from, int to, int tenths);

} // namespace SpotifyRamp
