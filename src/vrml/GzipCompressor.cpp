#include "vrml/GzipCompressor.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include <libdeflate.h>

#include "base/ErrorText.h"
#include "base/StagedFile.h"

namespace brushlight {

namespace {

constexpr unsigned char kGzipHeader[10] = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B};
constexpr std::size_t kTrailerSize = 8;

void putLittleEndian32(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

GzipCompressor::GzipCompressor(const std::string& path)
    : path_(path), compressor_(libdeflate_alloc_compressor(kLevel))
{
    if (compressor_ == nullptr)
        throwError("Not enough memory for compression");
}

GzipCompressor::~GzipCompressor()
{
    libdeflate_free_compressor(compressor_);
}

void GzipCompressor::compress(const unsigned char* data, std::size_t n)
{
    const std::int32_t kept = text_.count();
    if (n > static_cast<std::size_t>(INT32_MAX - kept))
        throwError("Out of memory");
    std::memcpy(text_.resize(kept + static_cast<std::int32_t>(n)) + kept, data, n);
}

void GzipCompressor::finishCompress(int fd)
{
    const std::size_t length = text_.size();
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor_, length);
    const std::size_t capacity = sizeof kGzipHeader + bound + kTrailerSize;
    std::unique_ptr<unsigned char[]> file(new (std::nothrow) unsigned char[capacity]);
    if (!file)
        throwError("Not enough memory for compression");

    std::memcpy(file.get(), kGzipHeader, sizeof kGzipHeader);
    const std::size_t body =
        libdeflate_deflate_compress(compressor_, text_.data(), length, file.get() + sizeof kGzipHeader, bound);
    if (body == 0)
        throwError("Error compressing output file.");
    unsigned char* trailer = file.get() + sizeof kGzipHeader + body;
    putLittleEndian32(trailer, libdeflate_crc32(0, text_.data(), length));
    putLittleEndian32(trailer + 4, static_cast<std::uint32_t>(length));
    text_.clear();

    const std::size_t size = sizeof kGzipHeader + body + kTrailerSize;
    if (!writeAll(fd, file.get(), size))
        throwSystemError(errno, "Error writing file %s. Disk full.", path_.c_str());
    written_ = static_cast<std::uint32_t>(size);
}

} // namespace brushlight
