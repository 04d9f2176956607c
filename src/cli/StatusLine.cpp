/*
 * Keeps one redrawable line on standard error and lets ordinary messages take its place. Drawing,
 * clearing and printing hold the same mutex, and a flag guarded by it tells whether a line stands
 * on the screen, so a message is preceded by erase codes only when there is something to erase.
 */
#include "cli/StatusLine.h"

#include "cli/TerminalText.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace brushlight {

int terminalWidth()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void StatusLine::draw(const std::string& text)
{
    // Fixed at construction, so it is read without the lock.
    if (!enabled_)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    // One column is kept free so the cursor never wraps to the next line.
    const std::size_t width = static_cast<std::size_t>(terminalWidth() - 1);
    const std::string shown = terminalText(text);
    std::fprintf(stderr, "\r%s\x1b[K", std::string(cutToWidth(shown, width)).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void StatusLine::clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    clearLocked();
}

// The caller holds lock_; locking it again here would deadlock, as std::mutex is not recursive.
void StatusLine::clearLocked()
{
    if (!drawn_)
        return;
    std::fputs("\r\x1b[K", stderr);
    drawn_ = false;
}

void StatusLine::print(const std::string& text)
{
    std::lock_guard<std::mutex> guard(lock_);
    clearLocked();
    std::fprintf(stderr, "%s\n", terminalText(text).c_str());
    std::fflush(stderr);
}

void StatusLine::printPrompt(const std::string& text)
{
    std::lock_guard<std::mutex> guard(lock_);
    clearLocked();
    std::fputs(terminalText(text).c_str(), stderr);
    std::fflush(stderr);
}

} // namespace brushlight
