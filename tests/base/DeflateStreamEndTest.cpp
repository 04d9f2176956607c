#include "base/DeflateStreamEnd.h"

#include <gtest/gtest.h>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace brushlight {
namespace {

// Texts whose deflate streams hold each kind of block: none (empty), fixed
// codes (a short text), stored blocks (random bytes), dynamic codes over
// several blocks (long text of shifting statistics), codes of up to 15 bits
// (letters of very unequal frequency).
std::vector<std::string> sampleTexts()
{
    std::vector<std::string> texts{"", "a", "coordIndex [ 0, 1, 2, -1 ]\n"};
    std::mt19937 random(7);
    std::string noise(70000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    texts.push_back(noise);
    std::string text;
    for (unsigned i = 0; text.size() < 400000; ++i)
        text += (i / 5000 % 2 ? std::to_string(i * 7919u % 100003u) + ", " : std::string("Shape {\n\tgeometry ")) + "\n";
    texts.push_back(text);
    // Letters drawn with halving odds, in random order: the rare ones get
    // the longest codes deflate allows.
    std::string skewed;
    std::geometric_distribution<int> letter(0.5);
    while (skewed.size() < 200000)
        skewed += static_cast<char>('a' + std::min(letter(random), 25));
    texts.push_back(skewed);
    return texts;
}

std::vector<unsigned char> deflated(const std::string& text, int level)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    std::vector<unsigned char> out(libdeflate_deflate_compress_bound(c, text.size()) + kDeflateJoinRoom);
    const std::size_t size = libdeflate_deflate_compress(c, text.data(), text.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    out.resize(size);
    return out;
}

// zlib's reading of a raw deflate stream: the text, and whether the stream
// ended with its final block exactly at its last byte.
std::string inflated(const std::vector<unsigned char>& stream, bool& endedAtLastByte)
{
    z_stream z{};
    inflateInit2(&z, -15);
    std::string out(2000000, '\0');
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    endedAtLastByte = status == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// Every pair of sample streams, at a fast, the writer's and the slowest
// level, joined: zlib reads the two texts one after the other as one stream.
TEST(DeflateStreamEnd, JoinedStreamsReadAsOneStreamOfBothTexts)
{
    const std::vector<std::string> texts = sampleTexts();
    for (const int level : {1, 5, 12})
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t k = 0; k < texts.size(); ++k) {
                SCOPED_TRACE("level " + std::to_string(level) + ", texts " + std::to_string(i) + " and " + std::to_string(k));
                std::vector<unsigned char> first = deflated(texts[i], level);
                const std::optional<DeflateStreamEnd> end = findDeflateStreamEnd(first.data(), first.size());
                ASSERT_TRUE(end.has_value());
                EXPECT_EQ((end->endBit + 7) / 8, first.size()); // the final block ends in the last byte
                EXPECT_LT(end->finalHeaderBit, end->endBit);
                first.resize(first.size() + kDeflateJoinRoom);
                first.resize(makeDeflateStreamJoinable(first.data(), *end));
                const std::vector<unsigned char> second = deflated(texts[k], level);
                first.insert(first.end(), second.begin(), second.end());
                bool endedAtLastByte = false;
                EXPECT_EQ(inflated(first, endedAtLastByte), texts[i] + texts[k]);
                EXPECT_TRUE(endedAtLastByte);
            }
}

// A stream cut short anywhere, or with a block of the reserved type, is no
// whole stream: the walk says so and reads nothing past the end.
TEST(DeflateStreamEnd, CutOrInvalidStreamsHaveNoEnd)
{
    const std::vector<std::string> texts = sampleTexts();
    for (const std::string& text : {texts[2], texts[4].substr(0, 3000)}) {
        const std::vector<unsigned char> stream = deflated(text, 5);
        for (std::size_t size = 0; size < stream.size(); ++size) {
            const std::vector<unsigned char> cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_FALSE(findDeflateStreamEnd(cut.data(), cut.size()).has_value()) << size;
        }
    }
    const unsigned char reserved[] = {0x07, 0x00}; // final block, type 3
    EXPECT_FALSE(findDeflateStreamEnd(reserved, sizeof reserved).has_value());
    const unsigned char badStored[] = {0x01, 0x05, 0x00, 0x05, 0x00, 'a', 'b', 'c', 'd', 'e'}; // NLEN not ~LEN
    EXPECT_FALSE(findDeflateStreamEnd(badStored, sizeof badStored).has_value());
}

} // namespace
} // namespace brushlight
