#include "job/UserInterface.h"

#include "job/ErrorText.h"

namespace brushlight {

const char* messageText(const char* text) { return text ? text : kUnknownFailureText; }

} // namespace brushlight
