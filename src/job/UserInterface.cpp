/*
 * Turns a null message into the unknown-failure text; other pointers pass through unchanged.
 */
#include "job/UserInterface.h"

#include "base/ErrorText.h"

namespace brushlight {

const char* messageText(const char* text) { return text ? text : kUnknownFailureText; }

} // namespace brushlight
