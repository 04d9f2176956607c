#pragma once
// RunState: the state of one run of the pipeline that two threads share: the
// worker thread, its progress (the stage and its steps, read by the progress
// display under a lock), the cancel count (written by the user interface,
// polled by the stages without a lock), whether the run succeeded, and what
// the world writer reports of the world it wrote.

#include "base/RunningCount.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace brushlight {

// What the world writer reports about the world it wrote (all 0 until then).
struct WorldSummary {
    std::int64_t faces = 0;
    std::int64_t facesets = 0;
    std::int64_t vertexes = 0;
    std::int64_t fileSize = 0; // bytes on disk
};

struct ProgressSnapshot {
    const char* stageText;
    std::int32_t stepTotal;
    std::int32_t stepsDone;
};

class RunState {
public:
    RunState() = default;
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    std::thread workerThread;
    // The worker thread while it runs (one or none): see RunningCount.
    RunningCount worker;
    bool workerRunning() const { return !worker.none(); }
    std::atomic<std::int32_t> cancelCount{0};
    // A run of several jobs stops them all through one count; none for a job on its own.
    const std::atomic<std::int32_t>* runCancelCount = nullptr;
    // A side job (a second world of the same run, on a thread of its own)
    // stops with the job it belongs to; none for a job that is not a side job.
    const RunState* parentRun = nullptr;
    WorldSummary world;
    const char* shownStageText = nullptr;
    std::atomic<bool> succeeded{false};

    // True once Cancel was pressed (cancelCount or the run's count raised).
    // The stages ask this at their checks and stop their work when it holds,
    // so a true answer is remembered: the run was cut short. A cancel that
    // comes after the last check of the last stage stops nothing, and the run
    // still succeeds.
    bool cancelled() const noexcept
    {
        const bool pressed = cancelRequested();
        if (pressed)
            cancelSeen.store(true, std::memory_order_relaxed);
        return pressed;
    }
    // Whether Cancel was pressed, for a caller that does not stop on it.
    bool cancelRequested() const noexcept
    {
        return cancelCount.load(std::memory_order_relaxed) != 0
            || (runCancelCount && runCancelCount->load(std::memory_order_relaxed) != 0)
            || (parentRun && parentRun->cancelRequested());
    }
    // True when cancelled() has held since resetCutShort(): some work
    // stopped early for a cancel.
    bool cutShort() const noexcept { return cancelSeen.load(std::memory_order_relaxed); }
    void resetCutShort() noexcept { cancelSeen.store(false, std::memory_order_relaxed); }

    // Starts a stage: under the lock, stepsDone = 0, stepTotal = max(total, 1), stageText = text.
    void setStage(const char* text, std::int32_t total);
    void addSteps(std::int32_t n = 1) noexcept { stepsDone.fetch_add(n, std::memory_order_relaxed); }
    // Reads the progress state under the lock.
    ProgressSnapshot progress() const;
    // The progress dialog clears the total before the run (a zero total marks the first tick).
    void resetProgress();
    // Waits for the worker thread, if there is one.
    void joinWorker();

private:
    mutable std::mutex progressLock;
    mutable std::atomic<bool> cancelSeen{false};
    const char* stageText = nullptr;
    std::int32_t stepTotal = 0;
    std::atomic<std::int32_t> stepsDone{0};
};

} // namespace brushlight
