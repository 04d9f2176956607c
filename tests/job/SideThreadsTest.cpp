#include "job/SideThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace brushlight;

// A task that waits for one started after it (the X3D world for its pages)
// ends: a task never waits for a thread that another task holds.
TEST(SideThreads, ATaskCanWaitForATaskStartedAfterIt)
{
    std::promise<void> pagesDone;
    std::future<void> pages = pagesDone.get_future();
    std::atomic<bool> worldSawPages{false};
    SideTask world([&] {
        // Started while world runs: no idle thread is taken from under it.
        SideTask pageTask([&] { pagesDone.set_value(); });
        worldSawPages = pages.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    });
    world.wait();
    EXPECT_TRUE(worldSawPages);
}

// Prepared threads or not, every task runs beside the caller, and as many
// tasks as are started run at once (two that wait for each other both end).
TEST(SideThreads, TasksRunBesideTheCallerAndBesideEachOther)
{
    for (const int prepared : {0, 3}) {
        SCOPED_TRACE(prepared);
        prepareSideThreads(prepared);
        std::promise<void> aArrived, bArrived;
        std::shared_future<void> a = aArrived.get_future().share(), b = bArrived.get_future().share();
        std::thread::id aThread, bThread;
        bool aMet = false, bMet = false;
        SideTask first([&] {
            aThread = std::this_thread::get_id();
            aArrived.set_value();
            aMet = b.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        });
        SideTask second([&] {
            bThread = std::this_thread::get_id();
            bArrived.set_value();
            bMet = a.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        });
        first.wait();
        second.wait();
        EXPECT_TRUE(aMet && bMet);
        EXPECT_NE(aThread, std::this_thread::get_id());
        EXPECT_NE(bThread, std::this_thread::get_id());
        EXPECT_NE(aThread, bThread);
    }
}

TEST(SideThreads, WaitRethrowsWhatTheTaskThrewAndAnEndedTaskIsNotWaitedForAgain)
{
    SideTask failing([] { throw std::runtime_error("no page"); });
    EXPECT_TRUE(failing.running());
    try {
        failing.wait();
        ADD_FAILURE() << "the failure was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no page");
    }
    EXPECT_FALSE(failing.running());
    EXPECT_NO_THROW(failing.wait());
    // A thread whose task failed takes the next task.
    int ran = 0;
    SideTask([&] { ++ran; }).wait();
    EXPECT_EQ(ran, 1);
}

// Destroyed or replaced, a task waits for its end: what it writes is the
// caller's to read right after.
TEST(SideThreads, DestroyingOrReplacingATaskWaitsForIt)
{
    std::vector<int> written(4, 0);
    {
        SideTask slow([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            written[0] = 1;
        });
    }
    EXPECT_EQ(written[0], 1);
    SideTask task([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        written[1] = 2;
    });
    task = SideTask([&] { written[2] = 3; });
    EXPECT_EQ(written[1], 2);
    task.wait();
    EXPECT_EQ(written[2], 3);
    SideTask moved(std::move(task));
    EXPECT_FALSE(moved.running());
}
