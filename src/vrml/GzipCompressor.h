#pragma once
// GzipCompressor: turns the world text into one gzip member. The text is kept
// in memory as it comes (a world is a few megabytes; at most 2 GiB, "Out of
// memory" beyond) and deflated when the stream finishes: whole-buffer
// deflate is both faster and smaller than deflating 4096-byte pieces on the
// fly. A text of two or more pieces of 96 KiB is deflated in that many equal
// pieces at once (up to one per hardware thread, at most 16), each on its
// own thread, and the pieces' streams are joined into one (DeflateStreamEnd);
// memory at the end is the text and its deflated pieces (each at most the
// library's bound for its length). The ten-byte header is fixed (deflate, no
// flags, time 0, operating system 11), the body is raw deflate, and the
// trailer holds the CRC-32 and the length of the text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/GrowableArray.h"

struct libdeflate_compressor;

namespace brushlight {

class GzipCompressor {
public:
    // The deflate level: the smallest whose worlds are no larger than zlib's
    // level 8 made them, on every real map measured with brushlight-bench.
    static constexpr int kLevel = 5;

    // Sets up deflate for the file at path (named in its messages); "Not
    // enough memory for compression" when that fails.
    explicit GzipCompressor(const std::string& path);
    ~GzipCompressor();
    GzipCompressor(const GzipCompressor&) = delete;
    GzipCompressor& operator=(const GzipCompressor&) = delete;

    // Keeps n more bytes of text; "Out of memory" when they do not fit.
    void compress(const unsigned char* data, std::size_t n);
    // Deflates the text and writes header, body and trailer to fd. Throws
    // "Not enough memory for compression", "Error compressing output file."
    // or "Error writing file %s. Disk full." (path, with the system's reason).
    void finishCompress(int fd);

    // Bytes written to the file so far, header and trailer included.
    std::uint32_t written() const noexcept { return written_; }

private:
    std::string path_;
    libdeflate_compressor* compressor_ = nullptr;
    Table<unsigned char> text_;
    std::uint32_t written_ = 0;
};

} // namespace brushlight
