#pragma once
// DeflatePieces: a long text deflated in pieces apart, on several threads,
// that join into one raw deflate stream (see DeflateStreamEnd): every piece
// but the last is made to go on into the next. The gzip worlds and the PNG
// files cut their text at fixed offsets, so that their bytes are the same
// however many threads deflated the pieces.
//
// The threads that deflate are counted for the whole process: a thread that
// would only help another one starts only while they are fewer than the
// processors, so that a batch that keeps every processor busy starts none.

#include <cstddef>
#include <memory>

struct libdeflate_compressor;

namespace brushlight {

// One piece's deflated bytes: its first size bytes.
struct DeflatedPiece {
    enum class State { done, noMemory, failed };
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
};

// Deflates the length bytes of text with compressor into piece; unless it is
// the last piece of its stream, made to continue into the next one.
// noMemory when the buffer cannot be had, failed when deflate fails.
DeflatedPiece::State deflatePiece(libdeflate_compressor* compressor, const unsigned char* text, std::size_t length,
                                  bool last, DeflatedPiece& piece);

// A compressor of level for one thread's use, from those the process keeps
// for reuse when one is there, else a new one (null when there is no memory
// for it); given back when it goes, it is kept for the next one (at most 32
// are kept) rather than freed. A compressor that has deflated has its tables
// in memory already: a new one pays for that memory on its first piece,
// which takes a quarter longer (some 250 us for 48 KiB of world text).
class ReusedCompressor {
public:
    explicit ReusedCompressor(int level) noexcept;
    ~ReusedCompressor();
    ReusedCompressor(const ReusedCompressor&) = delete;
    ReusedCompressor& operator=(const ReusedCompressor&) = delete;

    libdeflate_compressor* get() const noexcept { return compressor_; }

private:
    int level_;
    libdeflate_compressor* compressor_;
};

// The process's count of deflating threads (see above).
// A thread that deflates its own text: counted while it lives.
class DeflatingThread {
public:
    DeflatingThread() noexcept;
    ~DeflatingThread();
    DeflatingThread(const DeflatingThread&) = delete;
    DeflatingThread& operator=(const DeflatingThread&) = delete;
};
// A helper's place: true (and counted) only while the deflating threads are
// fewer than the processors; a helper that got one gives it back when it
// ends with releaseDeflatingHelper().
bool takeDeflatingHelper() noexcept;
// How many helpers could take a place now (the processors less the
// deflating threads): a hint, as other threads take and give back places.
unsigned freeDeflatingHelpers() noexcept;
void releaseDeflatingHelper() noexcept;

} // namespace brushlight
