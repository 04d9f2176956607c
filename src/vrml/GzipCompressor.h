#pragma once
// GzipCompressor: turns the world text into one gzip member on the fly. The
// ten-byte header is fixed (deflate, no flags, time 0, operating system 11),
// the body is raw deflate at level 8, and the trailer holds the CRC-32 and the
// length of the text. Compressed bytes collect in a 4096-byte buffer that is
// written to the file descriptor only when it is full and at the end.

#include <cstddef>
#include <cstdint>
#include <string>

#include <zlib.h>

namespace brushlight {

class GzipCompressor {
public:
    static constexpr std::size_t kBufferSize = 4096;

    // Sets up deflate for the file at path (named in the messages); "Not
    // enough memory for compression" when zlib refuses.
    explicit GzipCompressor(const std::string& path);
    ~GzipCompressor();
    GzipCompressor(const GzipCompressor&) = delete;
    GzipCompressor& operator=(const GzipCompressor&) = delete;

    // Deflates n bytes of text, writing every full out buffer to fd.
    // Throws "Error writing file %s. Disk full." (path, the system's reason on a second line) or "Error compressing output file.".
    void compress(int fd, const unsigned char* data, std::size_t n);
    // Ends the deflate stream and writes the rest and the trailer to fd.
    void finishCompress(int fd);

    // Bytes written to the file so far, header and trailer included.
    std::uint32_t written() const noexcept { return written_; }

private:
    void writeOut(int fd, std::size_t n);
    [[noreturn]] void throwDiskFull(int error) const;

    std::string path_;

    z_stream stream_{};
    std::uint32_t crc_ = 0;
    std::uint32_t written_ = 0;
    unsigned char out_[kBufferSize];
};

} // namespace brushlight
