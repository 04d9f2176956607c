#pragma once
// Text from maps and archives (titles, member and texture names, messages that
// quote them) reaches the terminal through terminalText: control characters
// become "?", so a hostile map cannot send escape sequences to the terminal.
// Line feeds and tabs stay.

#include <string>
#include <string_view>

namespace brushlight {

std::string terminalText(std::string_view text);

} // namespace brushlight
