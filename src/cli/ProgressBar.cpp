#include "cli/ProgressBar.h"

#include "cli/InterruptHandler.h"
#include "cli/StatusLine.h"
#include "job/ConversionJob.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace brushlight {

namespace {

constexpr auto kRedrawPeriod = std::chrono::milliseconds(200);
// A forced stop is noticed this often; the worker's end ends the wait at once.
constexpr auto kPollPeriod = std::chrono::milliseconds(10);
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

} // namespace

void showProgressUntilDone(const ConversionJob& job, StatusLine& status)
{
    auto nextDraw = std::chrono::steady_clock::now();
    std::string shown;
    do {
        if (forcedStopRequested())
            stopNow();
        const auto now = std::chrono::steady_clock::now();
        if (status.enabled() && now >= nextDraw) {
            std::string text = progressText(job.progress());
            if (text != shown)
                status.draw(text);
            shown = std::move(text);
            nextDraw = now + kRedrawPeriod;
        }
    } while (!job.worker.waitForNone(kPollPeriod));
    status.clear();
}

void runShowingProgress(ConversionJob& job, StatusLine& status, const std::function<void()>& work)
{
    job.worker.set(1);
    holdInterrupts(true);
    std::thread watcher;
    try {
        watcher = std::thread([&job, &status] {
            holdInterrupts(false);
            showProgressUntilDone(job, status);
        });
    } catch (...) {
        holdInterrupts(false);
        job.worker.leave();
        throw;
    }
    // However the work ends, the watcher sees it end and is waited for.
    struct Ending {
        ConversionJob& job;
        std::thread& watcher;
        ~Ending()
        {
            job.worker.leave();
            watcher.join();
            holdInterrupts(false);
        }
    } ending{job, watcher};
    work();
}

} // namespace brushlight
