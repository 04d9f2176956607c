/*
 * Guards one counter with a mutex; its fall to zero signals the condition variable.
 */
#include "base/RunningCount.h"

namespace brushlight {

void RunningCount::set(int workers)
{
    const std::lock_guard<std::mutex> hold(lock_);
    running_ = workers;
}

void RunningCount::leave()
{
    const std::lock_guard<std::mutex> hold(lock_);
    // An extra leave at 0 is ignored.
    if (running_ > 0 && --running_ == 0)
        ended_.notify_all();
}

bool RunningCount::none() const
{
    const std::lock_guard<std::mutex> hold(lock_);
    return running_ == 0;
}

bool RunningCount::waitForNone(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> hold(lock_);
    // The count is tested before sleeping too, so an earlier notify isn't missed.
    return ended_.wait_for(hold, limit, [this] { return running_ == 0; });
}

} // namespace brushlight
