#pragma once

// A small application of its own for the tests to drive: one window, labelled with the WM_CLASS below, that
// writes every key it receives to a file, one line each: "down|up <X keycode> <X state>".
namespace KeyRecorder {

inline constexpr const char* flag = "--key-recorder";
inline constexpr const char* wmInstance = "quorvel-key-recorder";
inline constexpr const char* wmClass = "QuorvelKeyRecorder";

// Runs the recorder until it is terminated (or a minute has passed); argv[2] is the file to write.
int run(int argc, char** argv);

} // namespace KeyRecorder
