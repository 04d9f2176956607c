#pragma once
// Interruptions for the command line: Ctrl-C (SIGINT), SIGTERM (kill, timeout,
// service managers) and SIGHUP (a closed terminal) all count as one press of
// Cancel. Each raises the watched job's cancel count, so the running stage
// stops at its next check and discards its partial file; presses before a job
// is watched are counted and handed to it. The third press stops the program
// at once, for a stage that does not react; while the conversion runs, a
// thread that waits for it does that, removing this run's own temporary
// files first. A run that a signal cut short exits with 128 plus the
// first signal's number (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP), as a
// shell reports it; a signal that came after everything was written changes
// nothing (but a third one still stops the program at once).

#include <atomic>
#include <cstdint>

namespace brushlight {

// Installs the handler; call first thing in main, so every press is counted.
void installInterruptHandler();

// Presses so far.
int interruptCount();

// Makes each press raise cancelCount (and adds the presses made so far).
void watchInterrupts(std::atomic<std::int32_t>& cancelCount);

// While the conversion runs (and writes files), the third press only
// requests the stop, so the watching thread (started with the first run) can
// remove the temporary files before the program ends.
void setConversionRunning(bool writing);

// Keeps the interrupt signals away from the calling thread (hold) or lets
// them in again; threads it starts meanwhile inherit that. A signal that comes
// while every thread holds them waits for the first that lets them in.
void holdInterrupts(bool hold);

// The exit status of an interrupted run: 128 + the first signal's number
// (130 when none came).
int interruptedStatus();

} // namespace brushlight
