/*
 * Builds JSON text by appending to a caller's string, so a writer can grow one buffer piece by
 * piece. Strings go through a UTF-8 check at each position, which decides whether bytes are
 * copied, escaped or replaced. Numbers are printed with rising precision until they parse back
 * unchanged.
 */
#include "gltf/JsonText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace brushlight {

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0.
std::size_t utf8Length(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t b = byte(i);
    std::size_t n = 0;
    std::uint32_t code = 0;
    if (b < 0x80)
        return 1;
    // Lead bytes C0 and C1 could only encode values below 0x80, so starting at C2 rules out
    // two-byte overlong forms.
    if (b >= 0xC2 && b <= 0xDF)
        n = 2, code = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
        n = 3, code = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
        n = 4, code = b & 0x07;
    else
        return 0;
    // Checked before the loop, which would otherwise read past the end of a cut sequence.
    if (i + n > text.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF))
        || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = utf8Length(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            // Skipping one byte keeps valid text after a broken sequence: E2 82 41 becomes two
            // U+FFFD and then A.
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04X", c);
                out += code;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

std::string jsonString(std::string_view text)
{
    std::string out;
    appendJsonString(out, text);
    return out;
}

void appendJsonNumber(std::string& out, double value)
{
    if (!std::isfinite(value))
        value = 0;
    if (value == 0)
        value = 0; // no "-0"
    char text[40];
    // Seventeen significant digits identify any finite double, so the last pass always leaves a
    // usable text; 0.1 already stops at six.
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    out += text;
}

} // namespace brushlight
