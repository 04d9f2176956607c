#include "base/MapText.h"

namespace brushlight {

namespace {

constexpr const char* kDot = "\xC2\xB7"; // U+00B7 MIDDLE DOT, which every Latin-1 font holds

// The glyph of a byte of the game font below 32, or null for a control byte.
const char* lowGlyph(unsigned char c)
{
    static constexpr const char* kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    switch (c) {
    case 5: case 14: case 15: case 28:
        return kDot;
    case 16:
        return "[";
    case 17:
        return "]";
    case 29:
        return "<";
    case 30:
        return "=";
    case 31:
        return ">";
    default:
        return c >= 18 && c <= 27 ? kDigits[c - 18] : nullptr;
    }
}

} // namespace

std::string decodeMapText(std::string_view text, MapTextBreaks breaks)
{
    static constexpr const char* kBar[3] = {"<", "=", ">"};
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 128 && byte <= 130) {
            out += kBar[byte - 128];
            continue;
        }
        const unsigned char c = byte & 0x7F;
        if (c >= 32 && c < 127)
            out.push_back(static_cast<char>(c));
        else if (byte == '\n' && breaks == MapTextBreaks::keep)
            out.push_back('\n');
        else if (const char* glyph = c < 32 ? lowGlyph(c) : nullptr)
            out += glyph;
        else
            out.push_back('?');
    }
    return out;
}

} // namespace brushlight
