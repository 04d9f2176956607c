#pragma once
// RunningCount: how many worker threads still run, for a thread that waits for
// them to end while it does something else now and then (a progress display
// that redraws and watches for a forced stop). The last worker to leave wakes
// the waiting thread at once, so a short run is not kept waiting for the
// display's next round.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace brushlight {

class RunningCount {
public:
    RunningCount() = default;
    RunningCount(const RunningCount&) = delete;
    RunningCount& operator=(const RunningCount&) = delete;

    // Sets the number of workers before they start.
    void set(int workers);
    // A worker has ended; the last one wakes waitForNone.
    void leave();
    // True when no worker runs.
    bool none() const;
    // Waits until no worker runs or the time has passed; true when none runs.
    bool waitForNone(std::chrono::milliseconds limit) const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable ended_;
    int running_ = 0;
};

} // namespace brushlight
