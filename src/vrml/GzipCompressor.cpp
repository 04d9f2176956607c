#include "vrml/GzipCompressor.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "job/ErrorText.h"
#include "job/StagedFile.h"

namespace brushlight {

namespace {

constexpr unsigned char kGzipHeader[10] = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B};
constexpr int kLevel = 8;
constexpr int kRawDeflateWindowBits = -15;
constexpr int kMemLevel = 8;

void putLittleEndian32(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

GzipCompressor::GzipCompressor(const std::string& path) : path_(path)
{
    if (deflateInit2(&stream_, kLevel, Z_DEFLATED, kRawDeflateWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throwError("Not enough memory for compression");
    crc_ = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
    std::memcpy(out_, kGzipHeader, sizeof kGzipHeader);
    stream_.next_out = out_ + sizeof kGzipHeader;
    stream_.avail_out = static_cast<uInt>(kBufferSize - sizeof kGzipHeader);
}

void GzipCompressor::throwDiskFull(int error) const
{
    throwSystemError(error, "Error writing file %s. Disk full.", path_.c_str());
}

GzipCompressor::~GzipCompressor()
{
    deflateEnd(&stream_);
}

void GzipCompressor::writeOut(int fd, std::size_t n)
{
    if (!writeAll(fd, out_, n))
        throwDiskFull(errno);
    written_ += static_cast<std::uint32_t>(n);
    stream_.next_out = out_;
    stream_.avail_out = static_cast<uInt>(kBufferSize);
}

void GzipCompressor::compress(int fd, const unsigned char* data, std::size_t n)
{
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(n);
    while (stream_.avail_in > 0) {
        if (stream_.avail_out == 0)
            writeOut(fd, kBufferSize);
        if (deflate(&stream_, Z_NO_FLUSH) != Z_OK)
            throwError("Error compressing output file.");
    }
    crc_ = static_cast<std::uint32_t>(crc32(crc_, data, static_cast<uInt>(n)));
}

void GzipCompressor::finishCompress(int fd)
{
    stream_.next_in = Z_NULL;
    stream_.avail_in = 0;
    bool ended = false;
    for (;;) {
        std::size_t waiting = kBufferSize - stream_.avail_out;
        if (waiting > 0)
            writeOut(fd, waiting);
        if (ended) {
            unsigned char trailer[8];
            putLittleEndian32(trailer, crc_);
            putLittleEndian32(trailer + 4, static_cast<std::uint32_t>(stream_.total_in));
            if (!writeAll(fd, trailer, sizeof trailer))
                throwDiskFull(errno);
            written_ += sizeof trailer;
            return;
        }
        int result = deflate(&stream_, Z_FINISH);
        if (result != Z_OK && result != Z_STREAM_END)
            throwError("Error compressing output file.");
        ended = result == Z_STREAM_END || stream_.avail_out > 0;
    }
}

} // namespace brushlight
