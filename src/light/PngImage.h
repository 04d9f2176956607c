#pragma once
// PNG encoding and decoding of 8-bit RGB images (lossless): the encoder
// writes the chunks itself over libdeflate (several times faster than libpng's
// zlib at a like size), the decoder is libpng's.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brushlight {

class StagedFile;

// The most threads that encode one image (the calling one and side threads).
inline constexpr unsigned kMostPngThreads = 4;

// The PNG file of a width x height RGB image (rows top first; each row
// filtered with Sub). The rows are deflated in bands of 64 KiB or more, on
// the calling thread and up to mostThreads - 1 side threads at once (only
// while the process's deflating threads are fewer than its processors; see
// DeflatePieces), into one zlib stream: the file is the same however many
// threads made it. Throws ErrorText "Can't encode PNG image" for a side
// outside 1 to 16384 or when the compressor fails.
std::vector<std::uint8_t> encodePng(const std::uint8_t* rgb, std::int32_t width, std::int32_t height);
std::vector<std::uint8_t> encodePng(const std::uint8_t* rgb, std::int32_t width, std::int32_t height,
                                    unsigned mostThreads);

// Decodes a PNG file into 8-bit RGB (palette, grey and 16-bit images are
// converted; alpha is dropped). False, with the outputs untouched, for
// anything that is not a whole, valid PNG.
bool decodePng(const std::vector<std::uint8_t>& file, std::int32_t& width, std::int32_t& height,
               std::vector<std::uint8_t>& rgb);

// A PNG file (encodePng's) written beside path under a temporary name and
// flushed to the disk, not yet in path's place: its commit() puts it there
// (no partial file is ever left). Throws ErrorText "Can't create file '%s'"
// when it cannot be written.
std::unique_ptr<StagedFile> stagePngFile(const std::string& path, const std::vector<std::uint8_t>& png);

} // namespace brushlight
