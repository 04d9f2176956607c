/*
 * Checks decodeMapText, which turns a map's raw bytes into UTF-8, through a table of samples, both
 * treatments of line feeds and a sweep over the byte values 1 to 255.
 */
#include "base/MapText.h"
#include "support/WorldText.h"

#include <gtest/gtest.h>

#include <string>

using namespace brushlight;

namespace {

TEST(MapText, DecodesAsTheGameDrawsIt)
{
    struct Case {
        const char* raw;
        const char* decoded;
    };
    // Literals are split after an escape such as \x85 where the next letter is a hex digit, which
    // the escape would otherwise swallow.
    const Case cases[] = {
        {"\x85" "Fury\x85 by ztn", "\xC2\xB7" "Fury\xC2\xB7 by ztn"},
        {"\x8Egrind\x8E by headshot", "\xC2\xB7grind\xC2\xB7 by headshot"},
        {"plain [text] \"q\" \\n", "plain [text] \"q\" \\n"},
        {"\x05\x0E\x0F\x1C", "\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7"},
        {"\x10\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x11", "[0123456789]"},
        {"\x1D\x1E\x1E\x1F \x80\x81\x82", "<==> <=>"},
        // bit 7 only changes the colour
        {"\xC1\xE2\xA0\x90\x9B\x91", "Ab [9]"},
        // other control bytes, DEL and their coloured forms
        {"a\x01\x09\x0A\x0D\x02\x7F\x83\x8A\xFF" "b", "a?????????b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeMapText(c.raw), c.decoded) << c.raw;
    }
}

TEST(MapText, KeepsLineFeedsOnlyWhereTextMayBreak)
{
    EXPECT_EQ(decodeMapText("one\ntwo\r", MapTextBreaks::keep), "one\ntwo?");
    // 0x8A is a line feed with bit 7 set; even with keep it becomes a question mark.
    EXPECT_EQ(decodeMapText("one\ntwo\x8A", MapTextBreaks::keep), "one\ntwo?");
    EXPECT_EQ(decodeMapText("one\ntwo"), "one?two");
}

TEST(MapText, EveryByteGivesValidUtf8)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    const std::string decoded = decodeMapText(all);
    EXPECT_TRUE(test::isValidUtf8(decoded));
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and count
    // as below 0x20.
    for (char c : decoded)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
}

} // namespace
