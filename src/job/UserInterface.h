#pragma once
// UserInterface: how the core reaches a person. The desktop program shows
// message boxes with the caption "Brushlight"; the command line prints and reads
// from its terminal. A null text means the default text of an unknown failure.

namespace brushlight {

enum class MessageStyle {
    Error,    // error icon, OK
    Warning,  // warning icon, OK
    Info,     // information icon, OK
    Question, // question icon, Yes / No
};

enum class MessageAnswer { Ok, Yes, No };

class UserInterface {
public:
    virtual ~UserInterface() = default;
    // Shows text (or "Internal error or out of memory" when text is null) and
    // returns the button pressed: Ok for the OK styles, Yes or No for a question.
    virtual MessageAnswer showMessage(const char* text, MessageStyle style) = 0;

    // A yes/no question.
    bool ask(const char* text) { return showMessage(text, MessageStyle::Question) == MessageAnswer::Yes; }
};

// The text a message box shows for text (the unknown-failure text when null).
const char* messageText(const char* text);

} // namespace brushlight
