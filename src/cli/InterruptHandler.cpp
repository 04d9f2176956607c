#include "cli/InterruptHandler.h"

#include "base/StagedFile.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace brushlight {

namespace {

static_assert(std::atomic<std::int32_t>::is_always_lock_free, "the handler needs a lock-free counter");
static_assert(std::atomic<std::atomic<std::int32_t>*>::is_always_lock_free, "the handler needs a lock-free pointer");

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kForcedStopPresses = 3;
constexpr int kSignalStatusBase = 128;
// How long a forced stop waits for a thread that names or renames a staged
// file at that moment: tries, a millisecond apart.
constexpr int kStopAttempts = 50;

std::atomic<std::int32_t> presses{0};
std::atomic<int> firstSignal{0};
std::atomic<std::atomic<std::int32_t>*> watched{nullptr};
std::atomic<bool> conversionRunning{false};

// The forced stop while the conversion runs: this run's named temporary
// files go first (another conversion's in the same folder are left to
// finish). A thread that gives one its name or renames it holds their list
// for a moment; the stop waits a little for it and ends the program without
// it when it does not come (the handler may have interrupted that very
// thread), which leaves at most that name behind for a later run's sweep.
// Everything here may be done in a signal handler.
void removeStagedFilesForStop()
{
    for (int attempt = 0; attempt < kStopAttempts; ++attempt) {
        if (removeStagedFilesFromHandler())
            return;
        const timespec pause{0, 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

void onInterrupt(int signal)
{
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    const std::int32_t count = presses.fetch_add(1) + 1;
    if (std::atomic<std::int32_t>* cancelCount = watched.load())
        cancelCount->fetch_add(1);
    if (count >= kForcedStopPresses) {
        // Before the conversion runs nothing has been written.
        if (conversionRunning.load())
            removeStagedFilesForStop();
        ::_exit(interruptedStatus());
    }
}

// Installs the handler for the three signals. restart: the calls a signal
// comes in are taken up again (SA_RESTART), for the conversion, whose reads,
// writes and locks must not fail for it; without, a question waiting for its
// answer returns at once.
void installHandler(bool restart)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    // Each signal blocks the others while it is counted.
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = restart ? SA_RESTART : 0;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

void installInterruptHandler() { installHandler(false); }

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

void setConversionRunning(bool writing)
{
    if (writing == conversionRunning.load())
        return;
    // Restarted calls from before the run's first write on.
    if (writing)
        installHandler(true);
    conversionRunning.store(writing);
    if (!writing)
        installHandler(false);
}

} // namespace brushlight
