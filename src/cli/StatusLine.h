#pragma once
// StatusLine: standard error shared by the progress bar and the messages. The
// progress bar redraws one line in place; a message first clears that line,
// so the two never mix. Both threads of a run write through it.

#include <mutex>
#include <string>

namespace brushlight {

class StatusLine {
public:
    // Redrawing is done only when enabled (standard error is a terminal and
    // the progress bar was not turned off).
    explicit StatusLine(bool enabled) : enabled_(enabled) {}

    bool enabled() const noexcept { return enabled_; }
    // Replaces the drawn line by text (cut to the terminal's width).
    void draw(const std::string& text);
    // Removes the drawn line, if any.
    void clear();
    // Writes text and a line break to standard error below a cleared line.
    void print(const std::string& text);
    // The same for text that the caller ends itself (a question waiting for its answer).
    void printPrompt(const std::string& text);

private:
    void clearLocked();

    std::mutex lock_;
    bool enabled_;
    bool drawn_ = false;
};

// The columns of the terminal on standard error (80 when it cannot be told).
int terminalWidth();

} // namespace brushlight
