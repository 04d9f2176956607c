#pragma once
// JSON text for the glTF writer: strings escaped by JSON's rules and numbers
// that read back as the very float that was written.

#include <string>
#include <string_view>

namespace brushlight {

// Appends text as a JSON string literal, quotes included: '"' and '\' get a
// backslash, the control characters below 0x20 and DEL are escaped (\n, \t,
// \r, \b, \f by name, the others as \u00XX), valid UTF-8 stays as it is and
// every byte that does not begin or continue a valid UTF-8 sequence (a lone
// continuation byte, a cut sequence, an overlong form, a surrogate, beyond
// U+10FFFF) becomes U+FFFD.
void appendJsonString(std::string& out, std::string_view text);
std::string jsonString(std::string_view text);

// Appends a number that parses back to exactly value (shortest form that
// does, as a double holding the float); a value that is not finite is
// written as 0, which JSON can hold.
void appendJsonNumber(std::string& out, double value);

} // namespace brushlight
