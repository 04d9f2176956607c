#include "base/DeflatePieces.h"

#include "base/DeflateStreamEnd.h"
#include "base/Processors.h"

#include <libdeflate.h>

#include <atomic>
#include <new>
#include <optional>

namespace brushlight {

namespace {

std::atomic<unsigned> deflatingThreads{0};

} // namespace

DeflatedPiece::State deflatePiece(libdeflate_compressor* compressor, const unsigned char* text, std::size_t length,
                                  bool last, DeflatedPiece& piece)
{
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor, length);
    piece.bytes.reset(new (std::nothrow) unsigned char[bound + kDeflateJoinRoom]);
    piece.size = 0;
    if (!piece.bytes)
        return DeflatedPiece::State::noMemory;
    const std::size_t size = libdeflate_deflate_compress(compressor, text, length, piece.bytes.get(), bound);
    if (size == 0)
        return DeflatedPiece::State::failed;
    if (last) {
        piece.size = size;
        return DeflatedPiece::State::done;
    }
    const std::optional<DeflateStreamEnd> end = findDeflateStreamEnd(piece.bytes.get(), size);
    if (!end)
        return DeflatedPiece::State::failed;
    piece.size = makeDeflateStreamJoinable(piece.bytes.get(), *end);
    return DeflatedPiece::State::done;
}

DeflatingThread::DeflatingThread() noexcept { ++deflatingThreads; }

DeflatingThread::~DeflatingThread() { --deflatingThreads; }

bool takeDeflatingHelper() noexcept
{
    static const unsigned processors = usableProcessors();
    unsigned busy = deflatingThreads.load();
    while (busy < processors)
        if (deflatingThreads.compare_exchange_weak(busy, busy + 1))
            return true;
    return false;
}

void releaseDeflatingHelper() noexcept { --deflatingThreads; }

} // namespace brushlight
