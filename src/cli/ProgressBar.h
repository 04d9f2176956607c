#pragma once
// The progress bar of a run: while the job's work runs, a drawing thread
// polls the job's progress and redraws the stage text, a bar and the
// percentage on the status line, at most five times a second.

#include <functional>

namespace brushlight {

class ConversionJob;
class StatusLine;

// Runs work (the job's pipeline) on the calling thread as the job's worker
// and returns once it has ended; when the status line is shown, a thread of
// its own draws the progress meanwhile and has cleared the line on return.
// The work keeps the thread whose memory and caches already hold the map.
void runShowingProgress(ConversionJob& job, StatusLine& status, const std::function<void()>& work);

} // namespace brushlight
