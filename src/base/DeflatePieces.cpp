/*
 * Deflates pieces of text so that they can be joined into one stream, and holds what the threads
 * doing so share: a pool of compressors behind a mutex and an atomic count of threads at work. A
 * DeflatingThread is counted unconditionally, while a helper is granted only when the count is
 * below the number of usable processors. Each granted helper must be released once. deflatePiece
 * touches neither the pool nor the count and works with the compressor it is given.
 */
#include "base/DeflatePieces.h"

#include "base/DeflateStreamEnd.h"
#include "base/Processors.h"

#include <libdeflate.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace brushlight {

namespace {

std::atomic<unsigned> deflatingThreads{0};

// The compressors given back, each with its level; as many are kept as were
// ever in use at once, up to a bound.
constexpr std::size_t kMostKeptCompressors = 32;

// A compressor is either in this list or held by one ReusedCompressor, never both, because two
// threads must not use it at once.
struct KeptCompressors {
    std::mutex lock;
    struct Kept {
        int level;
        libdeflate_compressor* compressor;
    };
    std::vector<Kept> kept;
};

// Never destroyed: a compressor may be given back by whatever ends last as
// the process exits; the kept ones go with the process.
KeptCompressors& keptCompressors()
{
    static KeptCompressors* const compressors = new KeptCompressors;
    return *compressors;
}

} // namespace

ReusedCompressor::ReusedCompressor(int level) noexcept : level_(level), compressor_(nullptr)
{
    KeptCompressors& compressors = keptCompressors();
    {
        const std::lock_guard<std::mutex> hold(compressors.lock);
        for (auto k = compressors.kept.rbegin(); k != compressors.kept.rend(); ++k)
            if (k->level == level) {
                compressor_ = k->compressor;
                // The base of a reverse iterator is one past its element, so the next one's base
                // is the element itself: for the last of three, k.base() is index 3 and
                // std::next(k).base() index 2.
                compressors.kept.erase(std::next(k).base());
                return;
            }
    }
    // Allocated after the lock is released, so other threads need not wait; compressor_ stays null
    // if this fails.
    compressor_ = libdeflate_alloc_compressor(level);
}

ReusedCompressor::~ReusedCompressor()
{
    if (compressor_ == nullptr)
        return;
    KeptCompressors& compressors = keptCompressors();
    {
        const std::lock_guard<std::mutex> hold(compressors.lock);
        if (compressors.kept.size() < kMostKeptCompressors) {
            try {
                compressors.kept.push_back({level_, compressor_});
                return;
            } catch (const std::bad_alloc&) {
                // no room to keep it: freed below
            }
        }
    }
    libdeflate_free_compressor(compressor_);
}

DeflatedPiece::State deflatePiece(libdeflate_compressor* compressor, const unsigned char* text, std::size_t length,
                                  bool last, DeflatedPiece& piece)
{
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor, length);
    // The extra room is for changing the stream's end afterwards; the compressor is told only of
    // bound.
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
    // libdeflate ends its output with a final block, where a decoder stops, so every piece but the
    // last needs its end changed before another can follow.
    const std::optional<DeflateStreamEnd> end = findDeflateStreamEnd(piece.bytes.get(), size);
    if (!end)
        return DeflatedPiece::State::failed;
    piece.size = makeDeflateStreamJoinable(piece.bytes.get(), *end);
    return DeflatedPiece::State::done;
}

DeflatingThread::DeflatingThread() noexcept { ++deflatingThreads; }

DeflatingThread::~DeflatingThread() { --deflatingThreads; }

namespace {

unsigned processors()
{
    static const unsigned count = usableProcessors();
    return count;
}

} // namespace

bool takeDeflatingHelper() noexcept
{
    unsigned busy = deflatingThreads.load();
    // A failed exchange reloads busy, so the limit is tested again: with 4 processors and a count
    // of 3, one of two racing threads gets the place and the other sees 4.
    while (busy < processors())
        if (deflatingThreads.compare_exchange_weak(busy, busy + 1))
            return true;
    return false;
}

unsigned freeDeflatingHelpers() noexcept
{
    const unsigned busy = deflatingThreads.load();
    // The count can exceed the processors, as DeflatingThread has no limit, and subtracting then
    // would wrap round. The answer reserves nothing; only takeDeflatingHelper does.
    return busy < processors() ? processors() - busy : 0;
}

void releaseDeflatingHelper() noexcept { --deflatingThreads; }

} // namespace brushlight
