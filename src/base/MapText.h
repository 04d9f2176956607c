#pragma once
// Text from a map (titles, messages, target names) is in the game's character
// set, not UTF-8. decodeMapText turns it into UTF-8 the way the game draws it,
// before it reaches a world, a terminal or a dialog:
//
// - a byte with bit 7 set is drawn as the same glyph as without it (only in
//   another colour), so 128 to 255 read as 0 to 127;
// - printable ASCII (32 to 126) stays;
// - the decoration glyphs below 32 follow the game font: 5, 14, 15 and 28 are
//   dots (the middle dot "\u00B7", which every Latin-1 font has), 16 and 17 the
//   brackets "[" and "]", 18 to 27 the digits "0" to "9", 29, 30 and 31 the
//   bar pieces "<", "=" and ">"; 128, 129 and 130 are the bar pieces too;
// - every other control byte (and 127) becomes "?", except a line feed where
//   the text may break lines (messages).
//
// File names and urls made from map text keep their bytes; this is for text
// shown to a person.

#include <string>
#include <string_view>

namespace brushlight {

enum class MapTextBreaks { replace, keep };

std::string decodeMapText(std::string_view text, MapTextBreaks breaks = MapTextBreaks::replace);

} // namespace brushlight
