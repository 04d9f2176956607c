/*
 * Shows messages through the shared status line and turns questions into a yes or no. A question
 * goes to its own method, where a preset yes comes first, a missing terminal means no, and
 * otherwise one line is read from standard input; the other styles are printed and answered Ok.
 */
#include "cli/TerminalUserInterface.h"

#include "cli/StatusLine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace brushlight {

MessageAnswer TerminalUserInterface::showMessage(const char* text, MessageStyle style)
{
    switch (style) {
    case MessageStyle::Question:
        return askQuestion(messageText(text));
    case MessageStyle::Error:
        status_.print(std::string("brushlight-cli: ") + messageText(text));
        break;
    case MessageStyle::Warning:
        status_.print(std::string("brushlight-cli: warning: ") + messageText(text));
        break;
    case MessageStyle::Info:
        status_.print(std::string("brushlight-cli: ") + messageText(text));
        break;
    }
    return MessageAnswer::Ok;
}

MessageAnswer TerminalUserInterface::askQuestion(const char* text)
{
    if (answerYes_) {
        status_.print(std::string(text) + " Yes (--yes)");
        return MessageAnswer::Yes;
    }
    if (!::isatty(STDIN_FILENO)) {
        status_.print(std::string(text) + " No (no terminal to ask; --yes answers Yes)");
        return MessageAnswer::No;
    }
    status_.printPrompt(std::string(text) + " [y/N] ");
    char* line = nullptr;
    std::size_t capacity = 0;
    // End of input or an interrupted read counts as No.
    const bool read = ::getline(&line, &capacity, stdin) > 0;
    // Only the first character counts: "yes" and "Y" agree, while an empty line means No.
    const bool yes = read && (line[0] == 'y' || line[0] == 'Y');
    std::free(line);
    // The end-of-file mark would stick to stdin and fail later questions; the empty print ends the
    // prompt's line.
    if (!read) {
        std::clearerr(stdin);
        status_.print("");
    }
    return yes ? MessageAnswer::Yes : MessageAnswer::No;
}

} // namespace brushlight
