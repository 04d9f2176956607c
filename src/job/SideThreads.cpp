#include "job/SideThreads.h"

#include <thread>
#include <utility>
#include <vector>

namespace brushlight {

namespace {

// The process's side threads: each waits for a task of its own, runs it and
// goes back to the idle ones. Destroyed at the process's end, it stops and
// joins them (none is running a task then: every task is waited for).
class SideThreadPool {
public:
    ~SideThreadPool()
    {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        for (const std::unique_ptr<Worker>& worker : workers_)
            worker->wake.notify_all();
        for (const std::unique_ptr<Worker>& worker : workers_)
            worker->thread.join();
    }

    void prepare(int count)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        while (static_cast<int>(idle_.size()) < count)
            idle_.push_back(makeWorker());
    }

    void run(std::function<void()> task)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        Worker* worker = idle_.empty() ? makeWorker() : idle_.back();
        if (!idle_.empty())
            idle_.pop_back();
        worker->task = std::move(task);
        worker->wake.notify_one();
    }

private:
    struct Worker {
        std::thread thread;
        std::condition_variable wake;
        std::function<void()> task; // set under the lock; empty while idle
    };

    // A new worker, not yet among the idle ones (lock held).
    Worker* makeWorker()
    {
        workers_.push_back(std::make_unique<Worker>());
        Worker* worker = workers_.back().get();
        worker->thread = std::thread([this, worker] { serve(*worker); });
        return worker;
    }

    void serve(Worker& worker)
    {
        std::unique_lock<std::mutex> hold(lock_);
        while (true) {
            worker.wake.wait(hold, [&] { return stopping_ || worker.task; });
            if (!worker.task)
                return; // stopping
            std::function<void()> task = std::move(worker.task);
            worker.task = nullptr;
            hold.unlock();
            task();
            task = nullptr; // what it holds goes before the thread is idle again
            hold.lock();
            idle_.push_back(&worker);
        }
    }

    std::mutex lock_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Worker*> idle_;
    bool stopping_ = false;
};

SideThreadPool& pool()
{
    static SideThreadPool threads;
    return threads;
}

} // namespace

void prepareSideThreads(int count) { pool().prepare(count); }

void workSideBySide(std::size_t threads, const std::function<void()>& work)
{
    std::vector<SideTask> helpers;
    try {
        for (std::size_t t = 1; t < threads; ++t)
            helpers.emplace_back(work);
    } catch (...) {
        // fewer helpers: the work left goes to the threads there are
    }
    work();
} // every helper waited for

SideTask::SideTask(std::function<void()> task) : state_(std::make_shared<State>())
{
    pool().run([state = state_, task = std::move(task)] {
        std::exception_ptr failure;
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> hold(state->lock);
        state->failure = failure;
        state->finished = true;
        state->ended.notify_all();
    });
}

SideTask::~SideTask()
{
    if (!state_)
        return;
    std::unique_lock<std::mutex> hold(state_->lock);
    state_->ended.wait(hold, [&] { return state_->finished; });
}

SideTask& SideTask::operator=(SideTask&& other) noexcept
{
    if (this != &other) {
        SideTask ended(std::move(*this)); // waits for the task this held
        state_ = std::move(other.state_);
    }
    return *this;
}

void SideTask::wait()
{
    if (!state_)
        return;
    const std::shared_ptr<State> state = std::move(state_);
    std::unique_lock<std::mutex> hold(state->lock);
    state->ended.wait(hold, [&] { return state->finished; });
    if (state->failure)
        std::rethrow_exception(state->failure);
}

} // namespace brushlight
