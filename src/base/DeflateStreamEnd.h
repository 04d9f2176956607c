#pragma once
// Where a raw deflate stream ends, in bits: the header of its final block
// (whose first bit says "final") and the first bit after that block's
// end-of-block code. Two streams join into one by clearing that bit, ending
// the first at its end bit with an empty stored block (which pads it to a
// byte) and appending the second: the compressor deflates pieces of a world
// apart and hands one gzip member on.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace brushlight {

struct DeflateStreamEnd {
    std::uint64_t finalHeaderBit = 0; // the final block's BFINAL bit
    std::uint64_t endBit = 0;         // just past its end-of-block code
};

// Walks the blocks of the stream of size bytes; nothing when it is not a
// whole valid stream (a block runs past the end, a code is not in its table,
// a distance or length code is out of range), so that a caller can keep the
// stream as it is.
std::optional<DeflateStreamEnd> findDeflateStreamEnd(const unsigned char* data, std::size_t size);

// Joins the stream of size bytes (ending where end says) to whatever follows
// it: clears its BFINAL bit, zeroes the bits after end.endBit and writes an
// empty stored block after them. The stream's buffer must hold
// kDeflateJoinRoom bytes more than the stream. Returns the joined length.
inline constexpr std::size_t kDeflateJoinRoom = 5;
std::size_t makeDeflateStreamJoinable(unsigned char* data, const DeflateStreamEnd& end);

} // namespace brushlight
