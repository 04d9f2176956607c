#pragma once
// Names from the map used as VRML node names. A target name becomes a DEF name
// (a player start the next level jumps to) and the fragment of a level-change
// URL; both go through vrmlIdentifier so that they keep meeting.

#include <string>
#include <string_view>

namespace brushlight {

// name as a valid VRML identifier: every character VRML forbids in a name
// (controls, blank, quotes, "#", ",", ".", brackets, braces, backslash, DEL and
// bytes outside ASCII) becomes "_"; a leading "+" or "-" becomes "_"; a name
// that starts with a digit, is empty or is a reserved word gets a leading "_".
// A valid identifier comes back unchanged.
std::string vrmlIdentifier(std::string_view name);

} // namespace brushlight
