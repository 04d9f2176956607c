/*
 * Keeps stage text, total and step count consistent for a display thread: setStage, resetProgress
 * and progress share one lock, while addSteps raises the atomic count without it.
 */
#include "job/RunState.h"

#include <algorithm>

namespace brushlight {

void RunState::setStage(const char* text, std::int32_t total)
{
    std::lock_guard<std::mutex> lock(progressLock);
    stepsDone.store(0, std::memory_order_relaxed);
    stepTotal = std::max(total, 1);
    // Only the pointer is kept, so text must outlive its use, as a literal does.
    stageText = text;
}

ProgressSnapshot RunState::progress() const
{
    std::lock_guard<std::mutex> lock(progressLock);
    return {stageText, stepTotal, stepsDone.load(std::memory_order_relaxed)};
}

void RunState::resetProgress()
{
    std::lock_guard<std::mutex> lock(progressLock);
    stepTotal = 0;
    stepsDone.store(0, std::memory_order_relaxed);
}

void RunState::joinWorker()
{
    if (workerThread.joinable())
        workerThread.join();
}

} // namespace brushlight
