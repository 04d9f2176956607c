#include "cli/LogPrinter.h"

#include "cli/TerminalText.h"
#include "job/MessageLog.h"

#include <string>

namespace brushlight {

namespace {

const char* label(char type)
{
    switch (type) {
    case 'e':
        return "Error:";
    case 'i':
        return "Info:";
    case 'w':
        return "Warning:";
    default:
        return "";
    }
}

// The label column is as wide as the longest label and a space.
constexpr std::size_t kLabelWidth = 9;

} // namespace

void printLog(const MessageLog& log, std::FILE* out)
{
    for (const LogEntry& entry : log.entries()) {
        std::string text = label(entry.type);
        text.resize(kLabelWidth, ' ');
        // Lines after the first of a message line up under its first line.
        for (char c : terminalText(entry.text)) {
            text += c;
            if (c == '\n')
                text.append(kLabelWidth, ' ');
        }
        std::fprintf(out, "%s\n", text.c_str());
    }
    std::fprintf(out, "There are %d error(s), %d warning(s)\n", log.errorCount(), log.warningCount());
    std::fflush(out);
}

} // namespace brushlight
