#pragma once
// Ctrl-C (SIGINT) for the command line. Each press raises the watched job's
// cancel count, so the running stage stops at its next check and deletes its
// partial file; presses before a job is watched are counted and handed to it.
// The third press stops the program at once (exit status 130), deleting the
// world file being written, for a stage that does not react.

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

// The file the third press deletes (the world file of the running conversion);
// an empty path deletes nothing.
void setInterruptedOutput(const std::string& path);

// The exit status of an interrupted run.
inline constexpr int kInterruptedStatus = 130;

} // namespace brushlight
