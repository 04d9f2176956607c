#pragma once
// MessageLog: the run's information, warning and error entries. The text is the
// concatenation of entries, each a carriage return, a type letter ("i", "w" or
// "e") and the message; there is no terminator. Operations chain.

#include "base/GrowableArray.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brushlight {

enum EntryType : int { kInfo = 0, kWarning = 1, kError = 2 };

struct LogEntry {
    char type; // 'i', 'w' or 'e'
    std::string text;
};

class MessageLog {
public:
    // Type 1 = warning, 2 = error, anything else = information.
    MessageLog& beginEntry(int type);
    MessageLog& appendText(std::string_view text);
    MessageLog& appendInt(std::int64_t n);
    // Appends every entry of other, in its order, as it stands.
    MessageLog& appendLog(const MessageLog& other);

    // The raw bytes of all entries.
    std::string_view bytes() const noexcept;
    std::int32_t length() const noexcept { return text_.count(); }
    std::int32_t infoCount() const noexcept { return infoCount_; }
    std::int32_t warningCount() const noexcept { return warningCount_; }
    std::int32_t errorCount() const noexcept { return errorCount_; }

    // Splits the text at each carriage return into typed entries.
    std::vector<LogEntry> entries() const;

private:
    Table<char> text_;
    std::int32_t infoCount_ = 0;
    std::int32_t warningCount_ = 0;
    std::int32_t errorCount_ = 0;
};

} // namespace brushlight
