#include "vrml/GzipCompressor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include <libdeflate.h>

#include "base/ErrorText.h"
#include "base/StagedFile.h"
#include "vrml/DeflateStreamEnd.h"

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

namespace {

// A text of at least two pieces this long is deflated in pieces at once, one
// thread each: below it the pieces' fresh windows and code tables would cost
// more size than the few milliseconds saved are worth (two pieces of a
// quarter-megabyte world are 0.2 % larger than the whole deflated at once).
constexpr std::size_t kMinPiece = 96 * 1024;
constexpr unsigned kMostPieces = 16;

// One piece of the text deflated on its own into out; for every piece but
// the last, made to continue into the next (see DeflateStreamEnd). size is 0
// when the piece could not be deflated or walked.
struct Piece {
    const unsigned char* text = nullptr;
    std::size_t length = 0;
    bool last = false;
    std::unique_ptr<unsigned char[]> out;
    std::size_t size = 0;
};

void deflatePiece(libdeflate_compressor* compressor, Piece& piece)
{
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor, piece.length);
    piece.out.reset(new (std::nothrow) unsigned char[bound + kDeflateJoinRoom]);
    if (!piece.out)
        return;
    const std::size_t size = libdeflate_deflate_compress(compressor, piece.text, piece.length, piece.out.get(), bound);
    if (size == 0 || piece.last) {
        piece.size = size;
        return;
    }
    if (const std::optional<DeflateStreamEnd> end = findDeflateStreamEnd(piece.out.get(), size))
        piece.size = makeDeflateStreamJoinable(piece.out.get(), *end);
}

// The text deflated in pieces on threads of their own, each with its own
// compressor (the first piece on this thread with compressor); empty when
// a piece failed.
std::vector<Piece> deflateInPieces(libdeflate_compressor* compressor, const unsigned char* text, std::size_t length,
                                   unsigned count)
{
    std::vector<Piece> pieces(count);
    const std::size_t step = length / count;
    for (unsigned i = 0; i < count; ++i) {
        pieces[i].text = text + i * step;
        pieces[i].length = i + 1 < count ? step : length - i * step;
        pieces[i].last = i + 1 == count;
    }
    std::vector<std::thread> threads;
    std::vector<bool> failed(count, false);
    for (unsigned i = 1; i < count; ++i) {
        try {
            threads.emplace_back([&pieces, i] {
                libdeflate_compressor* own = libdeflate_alloc_compressor(GzipCompressor::kLevel);
                if (own != nullptr)
                    deflatePiece(own, pieces[i]);
                libdeflate_free_compressor(own);
            });
        } catch (const std::system_error&) {
            failed[i] = true; // no thread: this piece goes here afterwards
        }
    }
    deflatePiece(compressor, pieces[0]);
    for (std::thread& thread : threads)
        thread.join();
    for (unsigned i = 1; i < count; ++i)
        if (failed[i])
            deflatePiece(compressor, pieces[i]);
    for (const Piece& piece : pieces)
        if (piece.size == 0)
            return {};
    return pieces;
}

} // namespace

void GzipCompressor::finishCompress(int fd)
{
    const std::size_t length = text_.size();
    unsigned char trailer[kTrailerSize];
    putLittleEndian32(trailer, libdeflate_crc32(0, text_.data(), length));
    putLittleEndian32(trailer + 4, static_cast<std::uint32_t>(length));

    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const unsigned count = static_cast<unsigned>(std::min<std::size_t>({length / kMinPiece, threads, kMostPieces}));
    std::vector<Piece> pieces;
    if (count > 1)
        pieces = deflateInPieces(compressor_, text_.data(), length, count);
    if (pieces.empty()) { // one piece
        pieces.resize(1);
        pieces[0].text = text_.data();
        pieces[0].length = length;
        pieces[0].last = true;
        deflatePiece(compressor_, pieces[0]);
        if (!pieces[0].out)
            throwError("Not enough memory for compression");
        if (pieces[0].size == 0)
            throwError("Error compressing output file.");
    }
    text_.clear();

    std::size_t size = sizeof kGzipHeader + kTrailerSize;
    bool ok = writeAll(fd, kGzipHeader, sizeof kGzipHeader);
    for (const Piece& piece : pieces) {
        ok = ok && writeAll(fd, piece.out.get(), piece.size);
        size += piece.size;
    }
    ok = ok && writeAll(fd, trailer, kTrailerSize);
    if (!ok)
        throwSystemError(errno, "Error writing file %s. Disk full.", path_.c_str());
    written_ = static_cast<std::uint32_t>(size);
}

} // namespace brushlight
