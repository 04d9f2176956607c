#pragma once
// Interruptions for the command line: Ctrl-C (SIGINT), SIGTERM (kill, timeout,
// service managers) and SIGHUP (a closed terminal) all count as one press of
// Cancel. Each raises the watched job's cancel count, so the running stage
// stops at its next check and discards its partial file; presses before a job
// is watched are counted and handed to it. The third press stops the program
// at once, for a stage that does not react; while the conversion runs, the
// handler removes this run's own temporary files first. A run that a signal
// cut short exits with 128 plus the first signal's number (130 for SIGINT,
// 143 for SIGTERM, 129 for SIGHUP), as a shell reports it; a signal that came
// after everything was written changes nothing (but a third one still stops
// the program at once). No thread waits for the signals: the handler runs on
// whichever thread they come to, and while the conversion runs the system
// calls they come in are taken up again.

#include <atomic>
#include <cstdint>

namespace brushlight {

// Installs the handler; call first thing in main, so every press is counted.
void installInterruptHandler();

// Presses so far.
int interruptCount();

// Makes each press raise cancelCount (and adds the presses made so far).
void watchInterrupts(std::atomic<std::int32_t>& cancelCount);

// While the conversion runs (and writes files), the third press removes this
// run's temporary files before the program ends, and the calls a signal
// comes in are restarted; before and after it, a question waiting for its
// answer returns at once.
void setConversionRunning(bool writing);

// The exit status of an interrupted run: 128 + the first signal's number
// (130 when none came).
int interruptedStatus();

} // namespace brushlight
