#pragma once
// Builds the game's image and sound files in memory for tests, fuzz seeds and
// the sample archive.
//
//   std::string wal = buildWal("e1u1/floor1_3", 64, 64);            // pattern pixels
//   std::string pcx = buildPcx(16, 16, testPalette(), pixels);       // pics/colormap.pcx
//   std::string sky = buildTga(32, 32, bgr, /*runLength=*/true);     // env/unit1_up.tga
//   std::string wav = buildWav({0, 1000, -1000, 0});                 // 16-bit mono PCM
//
// Every builder writes a complete, valid file; for malformed ones cut or patch
// the bytes it returns, or put a header (tgaHeader) before bytes of your own.

#include "job/ConversionJob.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brushlight::test {

// count bytes of a fixed pseudo-random sequence started from seed.
std::string patternBytes(std::size_t count, std::uint32_t seed);

// A palette of 256 colours from seed (entry 0 black, entry 255 white).
Palette testPalette(std::uint32_t seed = 1);

// The fields of a WAL header besides the name and size.
struct WalSurface {
    std::string animName;
    std::int32_t flags = 0;
    std::int32_t contents = 0;
    std::int32_t value = 0;
};

// A WAL texture: the 100-byte header, then the four mip levels (full size,
// half, quarter, eighth; each smaller level samples the full one). pixels holds
// width * height palette indexes, rows top to bottom. Names are cut to 31 characters.
std::string buildWal(const std::string& name, std::uint32_t width, std::uint32_t height, const std::string& pixels,
    const WalSurface& surface = {});
// The same with patternBytes(width * height, seed) as pixels.
std::string buildWal(const std::string& name, std::uint32_t width, std::uint32_t height, std::uint32_t seed = 1);

// An 8-bit PCX image: the 128-byte header, run-length rows, then 0x0C and the
// 768 palette bytes. pixels holds width * height indexes, rows top to bottom.
std::string buildPcx(std::uint16_t width, std::uint16_t height, const Palette& palette, const std::string& pixels);
// A 16 x 16 image of pattern pixels with the given palette.
std::string buildPcx(const Palette& palette);

// The 18-byte TGA header of an image without identification field or colour map.
std::string tgaHeader(std::uint8_t imageType, std::uint16_t width, std::uint16_t height, std::uint8_t depth = 24,
    std::uint8_t descriptor = 0);
// The run-length packets (TGA type 10) of 3-byte pixels: runs of two or more
// equal pixels as run packets, the rest as raw packets, at most 128 pixels each.
std::string tgaRunLength(const std::string& bgrPixels);
// A 24-bit true-colour TGA, type 2 or (runLength) type 10. bgrPixels holds
// width * height pixels of blue, green, red, bottom row first.
std::string buildTga(std::uint16_t width, std::uint16_t height, const std::string& bgrPixels, bool runLength = false,
    std::uint8_t descriptor = 0);

// A RIFF WAVE file of 16-bit signed PCM samples (channels interleaved).
std::string buildWav(const std::vector<std::int16_t>& samples, std::uint32_t sampleRate = 22050,
    std::uint16_t channels = 1);

enum class ImageKind { pcx, wal, tga };

// A few small valid files of the kind to seed its fuzzer.
std::vector<std::string> imageSeeds(ImageKind kind);

} // namespace brushlight::test
