/*
 * Cleans text for the terminal in one pass over its bytes, and measures or cuts it by code points.
 * ASCII is judged directly, while a higher byte must open a valid UTF-8 sequence, which is copied
 * whole or replaced. Counting and cutting only look for bytes that start a code point, so they
 * expect text already cleaned.
 */
#include "cli/TerminalText.h"

#include <cstdint>

namespace brushlight {

namespace {

// The length of the valid UTF-8 sequence at the start of s (shortest form, no
// surrogates, at most U+10FFFF) and its code point; 0 when there is none.
std::size_t utf8Sequence(std::string_view s, std::uint32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t length;
    std::uint32_t min;
    // C0 and C1 are left out since they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, min = 0x80, codePoint = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, min = 0x800, codePoint = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, min = 0x10000, codePoint = lead & 0x07;
    else
        return 0;
    if (s.size() < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(s[k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
        codePoint = codePoint << 6 | (c & 0x3F);
    }
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// A byte that begins a code point (every byte but a continuation byte).
bool beginsCodePoint(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

} // namespace

std::size_t displayedWidth(std::string_view text)
{
    std::size_t width = 0;
    for (char c : text)
        width += beginsCodePoint(c);
    return width;
}

std::string_view cutToWidth(std::string_view text, std::size_t columns)
{
    std::size_t width = 0;
    // With columns 1, "éa" is cut at index 2: the second byte of é is not counted, so it stays
    // with its lead.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (beginsCodePoint(text[i]) && width++ == columns)
            return text.substr(0, i);
    return text;
}

std::string terminalText(std::string_view text)
{
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            safe.push_back((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F ? '?' : text[i]);
            ++i;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = utf8Sequence(text.substr(i), codePoint);
        if (length == 0 || codePoint <= 0x9F) {
            safe.push_back('?');
            // A bad byte is skipped alone, so a valid character right after it survives; a C1
            // control gives one mark for its two bytes.
            i += length == 0 ? 1 : length;
        } else {
            safe.append(text.substr(i, length));
            i += length;
        }
    }
    return safe;
}

} // namespace brushlight
