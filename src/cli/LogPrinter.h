#pragma once
// Prints a run's log the way the result dialog lists it: each entry with its
// label "Info:", "Warning:" or "Error:", then the count line
// "There are %d error(s), %d warning(s)".

#include <cstdio>

namespace brushlight {

class MessageLog;

void printLog(const MessageLog& log, std::FILE* out);

} // namespace brushlight
