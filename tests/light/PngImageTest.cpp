// The PNG encoder against libpng's decoder: every size and byte pattern comes
// back exactly, and images it cannot hold are refused with an error.

#include "base/ErrorText.h"
#include "light/PngImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace brushlight {
namespace {

// Bytes that change from sample to sample and wrap around, so the Sub
// filter's differences overflow both ways.
std::vector<std::uint8_t> pattern(std::int32_t width, std::int32_t height)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t state = 12345;
    for (std::uint8_t& b : rgb) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(state >> 16);
    }
    return rgb;
}

TEST(PngImage, EverySizeDecodesToItsBytes)
{
    struct Size {
        std::int32_t width, height;
    };
    for (const Size size : {Size{1, 1}, Size{2, 3}, Size{5, 7}, Size{300, 2}, Size{1, 257}, Size{448, 448}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const std::vector<std::uint8_t> rgb = pattern(size.width, size.height);
        std::int32_t width = 0, height = 0;
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(decodePng(encodePng(rgb.data(), size.width, size.height), width, height, back));
        EXPECT_EQ(width, size.width);
        EXPECT_EQ(height, size.height);
        EXPECT_EQ(back, rgb);
    }
}

// Light-like bytes: smooth gradients with steps, which deflate into blocks
// of their own codes (the pattern above gives stored blocks).
std::vector<std::uint8_t> gradient(std::int32_t width, std::int32_t height)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* texel = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            texel[0] = static_cast<std::uint8_t>(x / 3 + y);
            texel[1] = static_cast<std::uint8_t>((x * y) >> 6);
            texel[2] = static_cast<std::uint8_t>(x / 16 * 16 + y / 32 * 8);
        }
    return rgb;
}

// The rows are deflated in bands on up to mostThreads threads: one band
// (a texel, odd widths), several (a page taller than a band, a wide strip,
// a tall one-texel column), more bands than threads and the other way round.
// Every thread count gives the same file, and it decodes to the image.
TEST(PngImage, BandsOnAnyNumberOfThreadsMakeOneFileThatDecodesToTheImage)
{
    struct Size {
        std::int32_t width, height;
    };
    for (const Size size : {Size{1, 1}, Size{7, 3}, Size{333, 201}, Size{416, 416}, Size{2047, 40}, Size{3, 9000}})
        for (const bool smooth : {false, true}) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + (smooth ? " smooth" : " noise"));
            const std::vector<std::uint8_t> rgb =
                smooth ? gradient(size.width, size.height) : pattern(size.width, size.height);
            const std::vector<std::uint8_t> alone = encodePng(rgb.data(), size.width, size.height, 1);
            for (const unsigned threads : {0u, 2u, 3u, 8u, 64u})
                EXPECT_EQ(encodePng(rgb.data(), size.width, size.height, threads), alone) << threads << " threads";
            EXPECT_EQ(encodePng(rgb.data(), size.width, size.height), alone);
            std::int32_t width = 0, height = 0;
            std::vector<std::uint8_t> back;
            ASSERT_TRUE(decodePng(alone, width, height, back));
            EXPECT_EQ(width, size.width);
            EXPECT_EQ(height, size.height);
            EXPECT_EQ(back, rgb);
        }
}

TEST(PngImage, FlatLightCompressesAndABrokenFileIsRefused)
{
    const std::vector<std::uint8_t> grey(256 * 256 * 3, 77);
    std::vector<std::uint8_t> png = encodePng(grey.data(), 256, 256);
    EXPECT_LT(png.size(), 2000u); // 196608 samples of one value
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(decodePng(png, width, height, back));
    EXPECT_EQ(back, grey);

    png[png.size() - 20] ^= 0x40; // inside the compressed data: the checksums no longer agree
    EXPECT_FALSE(decodePng(png, width, height, back));
    EXPECT_EQ(back, grey); // untouched
}

TEST(PngImage, SidesOutsideTheRangeAreRefused)
{
    const std::vector<std::uint8_t> rgb(3 * 16385, 0);
    for (const auto& [width, height] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-4, 4}, std::pair{16385, 1}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        EXPECT_THROW(encodePng(rgb.data(), width, height), ErrorText);
    }
    EXPECT_THROW(encodePng(nullptr, 1, 1), ErrorText);
}

} // namespace
} // namespace brushlight
