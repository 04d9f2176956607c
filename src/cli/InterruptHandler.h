#pragma once
// Ctrl-C (SIGINT) for the command line. Each press raises the watched job's
// cancel count, so the running stage stops at its next check and deletes its
// partial file; presses before a job is watched are counted and handed to it.
// The third press stops the program at once (exit status 130), for a stage
// that does not react; while a world is being written, the thread that polls
// the run does that (stopNow), so the world's temporary file goes too.

#include <atomic>
#include <cstdint>
#include <string>

namespace brushlight {

// Installs the handler; call first thing in main, so every press is counted.
void installInterruptHandler();

// Presses so far.
int interruptCount();

// Makes each press raise cancelCount (and adds the presses made so far).
void watchInterrupts(std::atomic<std::int32_t>& cancelCount);

// The world file of the running conversion, whose temporary file a forced stop
// removes (the target itself is left as it is); an empty path for none. While
// one is set, the third press only requests the stop.
void setInterruptedOutput(const std::string& path);

// True once the third press came while a world file was set.
bool forcedStopRequested();

// Removes the temporary files of the world file set and ends the program with
// the interrupted status.
[[noreturn]] void stopNow();

// The exit status of an interrupted run.
inline constexpr int kInterruptedStatus = 130;

} // namespace brushlight
