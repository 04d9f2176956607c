#include "base/RunningCount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace brushlight;

namespace {

using namespace std::chrono_literals;

// The waiting thread gives up after its time while a worker runs, and the
// last worker to leave wakes it long before its time is up.
TEST(RunningCount, WaitEndsAtItsTimeOrWhenTheLastWorkerLeaves)
{
    RunningCount count;
    EXPECT_TRUE(count.none());
    EXPECT_TRUE(count.waitForNone(0ms));

    count.set(2);
    EXPECT_FALSE(count.none());
    EXPECT_FALSE(count.waitForNone(1ms));

    std::thread first([&] { count.leave(); });
    first.join();
    EXPECT_FALSE(count.none()); // one still runs
    EXPECT_FALSE(count.waitForNone(1ms));

    std::thread last([&] {
        std::this_thread::sleep_for(20ms);
        count.leave();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(count.waitForNone(std::chrono::minutes(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(5));
    last.join();
    EXPECT_TRUE(count.none());

    count.leave(); // a leave too many keeps the count at none
    EXPECT_TRUE(count.none());
    count.set(1);
    EXPECT_FALSE(count.none());
}

} // namespace
