#pragma once
// TerminalUserInterface: the UserInterface of the command line. Messages go
// to standard error; a question is answered Yes by --yes, asked when standard
// input is a terminal, and counts as No otherwise.

#include "job/UserInterface.h"

namespace brushlight {

class StatusLine;

class TerminalUserInterface final : public UserInterface {
public:
    TerminalUserInterface(StatusLine& status, bool answerYes) : status_(status), answerYes_(answerYes) {}

    MessageAnswer showMessage(const char* text, MessageStyle style) override;

private:
    MessageAnswer askQuestion(const char* text);

    StatusLine& status_;
    bool answerYes_;
};

} // namespace brushlight
