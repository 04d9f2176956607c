#pragma once
// The progress bar of a run: while the job's work runs, a watching thread
// polls the job's progress and redraws the stage text, a bar and the
// percentage on the status line, at most five times a second.

#include <functional>

namespace brushlight {

class ConversionJob;
class StatusLine;

// Returns when the worker has ended (job.workerRunning() is false) and the line is
// cleared; a forced stop (the third Ctrl-C) ends the program from here instead.
void showProgressUntilDone(const ConversionJob& job, StatusLine& status);

// Runs work (the job's pipeline) on the calling thread as the job's worker,
// with showProgressUntilDone on a thread of its own beside it, and returns
// once both have ended. The work keeps the thread whose memory and caches
// already hold the map. The interrupt signals go to the watching thread only
// (see holdInterrupts), so none cuts a system call of the work short.
void runShowingProgress(ConversionJob& job, StatusLine& status, const std::function<void()>& work);

} // namespace brushlight
