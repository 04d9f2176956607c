#include "cli/ProgressBar.h"

#include "cli/StatusLine.h"
#include "job/ConversionJob.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace brushlight {

namespace {

// The worker's end ends the wait between two redraws at once.
constexpr auto kRedrawPeriod = std::chrono::milliseconds(200);
constexpr int kBarWidth = 30;

std::string progressText(const ProgressSnapshot& progress)
{
    // Before the first stage (and with a zero total) the bar stands at 0.
    const std::int64_t done = std::max<std::int32_t>(progress.stepsDone, 0);
    const std::int64_t percent =
        progress.stepTotal > 0 ? std::min<std::int64_t>(done * 100 / progress.stepTotal, 100) : 0;
    const int filled = static_cast<int>(percent * kBarWidth / 100);
    return std::string(progress.stageText ? progress.stageText : "Initializing...") + " ["
        + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] " + std::to_string(percent) + "%";
}

// Redraws the job's progress until its worker has ended, then clears the line.
void showProgressUntilDone(const ConversionJob& job, StatusLine& status)
{
    std::string shown;
    do {
        std::string text = progressText(job.progress());
        if (text != shown)
            status.draw(text);
        shown = std::move(text);
    } while (!job.worker.waitForNone(kRedrawPeriod));
    status.clear();
}

} // namespace

void runShowingProgress(ConversionJob& job, StatusLine& status, const std::function<void()>& work)
{
    if (!status.enabled()) {
        work();
        return;
    }
    job.worker.set(1);
    std::thread drawer;
    try {
        drawer = std::thread([&job, &status] { showProgressUntilDone(job, status); });
    } catch (...) {
        job.worker.leave();
        throw;
    }
    // However the work ends, the drawer sees it end and is waited for.
    struct Ending {
        ConversionJob& job;
        std::thread& drawer;
        ~Ending()
        {
            job.worker.leave();
            drawer.join();
        }
    } ending{job, drawer};
    work();
}

} // namespace brushlight
