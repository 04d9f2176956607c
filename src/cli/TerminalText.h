#pragma once
// Text reaches the terminal through terminalText. Map text comes decoded
// (decodeMapText); the rest (file names, member names, messages that quote
// them) may hold any bytes, so that a hostile map or archive cannot send escape
// sequences or broken text to the terminal: control characters (C0, DEL and
// the C1 range U+0080 to U+009F, which some terminals obey) and every byte that
// is not part of a valid UTF-8 sequence become "?". Line feeds and tabs stay.

#include <string>
#include <string_view>

namespace brushlight {

std::string terminalText(std::string_view text);

// The columns that text (UTF-8, as terminalText gives it) takes on a
// terminal: one per code point.
std::size_t displayedWidth(std::string_view text);

// The first code points of text that fit in columns, never part of one.
std::string_view cutToWidth(std::string_view text, std::size_t columns);

} // namespace brushlight
