#include "cli/InterruptHandler.h"

#include "base/StagedFile.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace brushlight {

namespace {

static_assert(std::atomic<std::int32_t>::is_always_lock_free, "the handler needs a lock-free counter");
static_assert(std::atomic<std::atomic<std::int32_t>*>::is_always_lock_free, "the handler needs a lock-free pointer");

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kForcedStopPresses = 3;
constexpr int kSignalStatusBase = 128;

std::atomic<std::int32_t> presses{0};
std::atomic<int> firstSignal{0};
std::atomic<std::atomic<std::int32_t>*> watchedCount{nullptr};
std::atomic<bool> conversionRunning{false};
std::atomic<bool> forced{false};
// Posted by the handler at a forced stop and by the conversion's end, for
// the thread that watches the conversion (watchConversion); sem_post is one
// of the calls a handler may make.
sem_t wakeWatcher;
std::atomic<bool> watched{false}; // a watcher waits for wakeWatcher

void onInterrupt(int signal)
{
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    const std::int32_t count = presses.fetch_add(1) + 1;
    if (std::atomic<std::int32_t>* cancelCount = watchedCount.load())
        cancelCount->fetch_add(1);
    if (count >= kForcedStopPresses) {
        // While the conversion runs the watching thread stops the program,
        // after removing the temporary files (which takes a lock a handler
        // must not wait for); before that nothing has been written. Without
        // that thread (none could be made) the program ends here.
        if (conversionRunning.load() && watched.load()) {
            forced.store(true);
            ::sem_post(&wakeWatcher);
        } else {
            ::_exit(interruptedStatus());
        }
    }
}

void stopNow()
{
    // Only this run's own files: another conversion's in the same folder is
    // left to finish.
    removeStagedFiles();
    ::_exit(interruptedStatus());
}

// The thread that ends the program at a forced stop while the conversion
// runs. It takes the interrupt signals (the threads that hold them give them
// to it) and sleeps until the handler posts the stop or the conversion's end
// lets it go: it leaves on its own, so the program's end does not wait to
// wake it.
void watchConversion()
{
    holdInterrupts(false);
    while (true) {
        if (::sem_wait(&wakeWatcher) != 0)
            continue; // a signal came to this thread
        if (forced.load())
            stopNow();
        if (!conversionRunning.load())
            return;
    }
}

} // namespace

void installInterruptHandler()
{
    ::sem_init(&wakeWatcher, 0, 0);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    // Each signal blocks the others while it is counted.
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    // No SA_RESTART: a question waiting for its answer returns at once.
    action.sa_flags = 0;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

void holdInterrupts(bool hold)
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : kSignals)
        sigaddset(&signals, signal);
    ::pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
}

int interruptCount() { return presses.load(); }

int interruptedStatus()
{
    const int signal = firstSignal.load();
    return kSignalStatusBase + (signal != 0 ? signal : SIGINT);
}

void watchInterrupts(std::atomic<std::int32_t>& cancelCount)
{
    // Presses that came before the job was watched count for it too.
    watchedCount.store(&cancelCount);
    const std::int32_t before = presses.load();
    if (before > 0 && cancelCount.load() == 0)
        cancelCount.fetch_add(before);
}

void setConversionRunning(bool writing)
{
    conversionRunning.store(writing);
    if (!writing) {
        if (watched.exchange(false))
            ::sem_post(&wakeWatcher);
        return;
    }
    // Watched from before the thread starts: a stop posted meanwhile waits
    // for it. Without a thread the third press ends the program in the
    // handler.
    watched.store(true);
    try {
        std::thread(watchConversion).detach();
    } catch (...) {
        watched.store(false);
    }
}

} // namespace brushlight
