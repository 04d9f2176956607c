#include "cli/InterruptHandler.h"

#include "base/StagedFile.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

namespace brushlight {

namespace {

static_assert(std::atomic<std::int32_t>::is_always_lock_free, "the handler needs a lock-free counter");
static_assert(std::atomic<std::atomic<std::int32_t>*>::is_always_lock_free, "the handler needs a lock-free pointer");

std::atomic<std::int32_t> presses{0};
std::atomic<std::atomic<std::int32_t>*> watched{nullptr};
// The world file of the running conversion; written before it is armed.
char outputPath[4096];
std::atomic<bool> outputArmed{false};
std::atomic<bool> forced{false};

constexpr int kForcedStopPresses = 3;

void onInterrupt(int)
{
    const std::int32_t count = presses.fetch_add(1) + 1;
    if (std::atomic<std::int32_t>* cancelCount = watched.load())
        cancelCount->fetch_add(1);
    if (count >= kForcedStopPresses) {
        // While a world is being written the polling thread stops the
        // program, after removing the temporary file (finding it takes calls
        // a handler must not make); before that nothing has been written.
        if (outputArmed.load())
            forced.store(true);
        else
            ::_exit(kInterruptedStatus);
    }
}

} // namespace

void installInterruptHandler()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a question waiting for its answer returns at once.
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, nullptr);
}

int interruptCount() { return presses.load(); }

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
    if (outputArmed.load())
        removeStagedFiles(outputPath);
    ::_exit(kInterruptedStatus);
}

void setInterruptedOutput(const std::string& path)
{
    outputArmed.store(false);
    if (path.empty() || path.size() >= sizeof outputPath)
        return;
    std::memcpy(outputPath, path.c_str(), path.size() + 1);
    outputArmed.store(true);
}

} // namespace brushlight
