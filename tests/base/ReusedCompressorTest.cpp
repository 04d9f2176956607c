#include "base/DeflatePieces.h"

#include <gtest/gtest.h>

#include <libdeflate.h>

#include <string>
#include <vector>

namespace brushlight {
namespace {

std::string sampleText()
{
    std::string text;
    for (unsigned i = 0; text.size() < 100000; ++i)
        text += "point [ " + std::to_string(i * 7919u % 100003u) + " " + std::to_string(i % 977u) + " 0, ]\n";
    return text;
}

std::vector<unsigned char> deflatedWith(libdeflate_compressor* compressor, const std::string& text)
{
    std::vector<unsigned char> out(libdeflate_deflate_compress_bound(compressor, text.size()));
    out.resize(libdeflate_deflate_compress(compressor, text.data(), text.size(), out.data(), out.size()));
    return out;
}

// A compressor given back is handed out again, to a later one of its own
// level only, and deflates as a new one of that level does: nothing of the
// text it deflated before shows in the next one's stream.
TEST(ReusedCompressor, GivenBackCompressorServesTheNextOfItsLevelAlike)
{
    const std::string text = sampleText();
    const std::string other = "Shape { geometry IndexedFaceSet { coordIndex [ 0 1 2 -1 ] } }\n";
    libdeflate_compressor* fresh5 = libdeflate_alloc_compressor(5);
    libdeflate_compressor* fresh9 = libdeflate_alloc_compressor(9);
    ASSERT_NE(fresh5, nullptr);
    ASSERT_NE(fresh9, nullptr);
    const std::vector<unsigned char> expected5 = deflatedWith(fresh5, text);
    const std::vector<unsigned char> expected9 = deflatedWith(fresh9, text);
    libdeflate_free_compressor(fresh5);
    libdeflate_free_compressor(fresh9);

    libdeflate_compressor* kept = nullptr;
    {
        const ReusedCompressor first(5);
        ASSERT_NE(first.get(), nullptr);
        deflatedWith(first.get(), other);
        kept = first.get();
    }
    {
        // Another level gets a compressor of its own, which deflates as that level does.
        const ReusedCompressor nine(9);
        ASSERT_NE(nine.get(), nullptr);
        EXPECT_NE(nine.get(), kept);
        EXPECT_EQ(deflatedWith(nine.get(), text), expected9);
        const ReusedCompressor again(5);
        EXPECT_EQ(again.get(), kept);
        EXPECT_EQ(deflatedWith(again.get(), text), expected5);
        // While that one is taken, the next of the level is another one.
        const ReusedCompressor second(5);
        ASSERT_NE(second.get(), nullptr);
        EXPECT_NE(second.get(), kept);
        EXPECT_EQ(deflatedWith(second.get(), text), expected5);
    }
}

} // namespace
} // namespace brushlight
