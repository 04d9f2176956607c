#pragma once
// Side threads: the threads of the process that run a conversion's side work
// (the worlds written beside the VRML world, the lightmap pages), kept for
// the process's life and woken for each task.
//
// A thread made while the others work tends to be put on the processor of
// the thread that made it and to share it with that one until the system
// moves one of them, which it may not do for milliseconds; a sleeping thread
// that is woken goes to an idle processor. So the side threads are made ahead
// of their work (prepareSideThreads, before the stages that precede it) and
// each task goes to one that is idle, a new one only when none is.
//
// The process must not fork once it has side threads (the child would have
// none but think it had).

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace brushlight {

// Makes side threads until at least count of them are idle.
void prepareSideThreads(int count);

// Runs work on the calling thread and, side by side with it, on up to
// threads - 1 side threads, and returns once every one has returned. Each
// takes its share itself (from a shared counter, say), so a side thread that
// cannot be started leaves its share to the others.
void workSideBySide(std::size_t threads, const std::function<void()>& work);

// One task on a side thread, from its start to its end: waits for the task
// when destroyed.
class SideTask {
public:
    SideTask() = default;
    // Starts task on an idle side thread (making one when none is idle).
    explicit SideTask(std::function<void()> task);
    ~SideTask();
    SideTask(SideTask&&) noexcept = default;
    SideTask& operator=(SideTask&& other) noexcept;
    SideTask(const SideTask&) = delete;
    SideTask& operator=(const SideTask&) = delete;

    // True for a task started and not yet waited for.
    bool running() const noexcept { return state_ != nullptr; }
    // Waits for the task to end (at once when none is running); rethrows
    // what the task threw.
    void wait();

    // What a task and its waiter share.
    struct State {
        std::mutex lock;
        std::condition_variable ended;
        bool finished = false;
        std::exception_ptr failure;
    };

private:
    std::shared_ptr<State> state_;
};

} // namespace brushlight
