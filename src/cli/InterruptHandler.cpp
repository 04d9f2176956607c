#include "cli/InterruptHandler.h"

#include "base/StagedFile.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace brushlight {

namespace {

static_assert(std::atomic<std::int32_t>::is_always_lock_free, "the handler needs a lock-free counter");
static_assert(std::atomic<std::atomic<std::int32_t>*>::is_always_lock_free, "the handler needs a lock-free pointer");

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kForcedStopPresses = 3;
constexpr int kSignalStatusBase = 128;

std::atomic<std::int32_t> presses{0};
std::atomic<int> firstSignal{0};
std::atomic<std::atomic<std::int32_t>*> watched{nullptr};
std::atomic<bool> conversionRunning{false};
std::atomic<bool> forced{false};

void onInterrupt(int signal)
{
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    const std::int32_t count = presses.fetch_add(1) + 1;
    if (std::atomic<std::int32_t>* cancelCount = watched.load())
        cancelCount->fetch_add(1);
    if (count >= kForcedStopPresses) {
        // While the conversion runs the polling thread stops the
        // program, after removing the temporary files (which takes a lock a
        // handler must not wait for); before that nothing has been written.
        if (conversionRunning.load())
            forced.store(true);
        else
            ::_exit(interruptedStatus());
    }
}

} // namespace

void installInterruptHandler()
{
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
    watched.store(&cancelCount);
    const std::int32_t before = presses.load();
    if (before > 0 && cancelCount.load() == 0)
        cancelCount.fetch_add(before);
}

bool forcedStopRequested() { return forced.load(); }

void stopNow()
{
    // Only this run's own files: another conversion's in the same folder is
    // left to finish.
    removeStagedFiles();
    ::_exit(interruptedStatus());
}

void setConversionRunning(bool writing) { conversionRunning.store(writing); }

} // namespace brushlight
