#pragma once
// The progress bar of a run: while the job's worker thread runs, the calling
// thread polls the job's progress and redraws the stage text, a bar and the
// percentage on the status line, at most five times a second.

namespace brushlight {

class ConversionJob;
class StatusLine;

// Returns when the worker has ended (job.workerRunning() is false) and the line is
// cleared; a forced stop (the third Ctrl-C) ends the program from here instead.
void showProgressUntilDone(const ConversionJob& job, StatusLine& status);

} // namespace brushlight
