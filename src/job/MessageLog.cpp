/*
 * Keeps the log as one run of characters plus three counters. beginEntry writes an entry's header
 * and counts it, the append calls extend that last entry, and entries() finds the boundaries again
 * by the carriage returns, so message text must hold none.
 */
#include "job/MessageLog.h"

#include <cstdio>

namespace brushlight {

MessageLog& MessageLog::beginEntry(int type)
{
    char letter = 'i';
    if (type == kWarning) {
        letter = 'w';
        ++warningCount_;
    } else if (type == kError) {
        letter = 'e';
        ++errorCount_;
    } else {
        ++infoCount_;
    }
    text_.append('\r');
    text_.append(letter);
    return *this;
}

MessageLog& MessageLog::appendText(std::string_view text)
{
    for (char c : text)
        text_.append(c);
    return *this;
}

MessageLog& MessageLog::appendInt(std::int64_t n)
{
    // The longest value, the lowest 64-bit number, takes 20 characters and a terminator, which
    // fits in 24.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
    return appendText(digits);
}

MessageLog& MessageLog::appendLog(const MessageLog& other)
{
    // The copied bytes bring their own returns and type letters, so only the counters are left to
    // add.
    appendText(other.bytes());
    infoCount_ += other.infoCount_;
    warningCount_ += other.warningCount_;
    errorCount_ += other.errorCount_;
    return *this;
}

std::string_view MessageLog::bytes() const noexcept
{
    return {text_.data(), text_.size()};
}

std::vector<LogEntry> MessageLog::entries() const
{
    std::vector<LogEntry> result;
    std::string_view all = bytes();
    std::size_t pos = 0;
    while (pos < all.size()) {
        // pos stands on the return that opens an entry, so the search starts one behind it.
        std::size_t next = all.find('\r', pos + 1);
        if (next == std::string_view::npos)
            next = all.size();
        std::string_view piece = all.substr(pos + 1, next - pos - 1);
        if (!piece.empty())
            result.push_back({piece.front(), std::string(piece.substr(1))});
        pos = next;
    }
    return result;
}

} // namespace brushlight
