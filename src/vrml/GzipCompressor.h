#pragma once
// GzipCompressor: turns the world text into one gzip member. The ten-byte
// header is fixed (deflate, no flags, time 0, operating system 11), the body
// is raw deflate, and the trailer holds the CRC-32 and the length of the
// text (at most 2 GiB, "Out of memory" beyond).
//
// Where the process may run on more than one processor, the text is deflated
// while it is still being written: it is cut into pieces of kPieceSize, and
// each piece goes to a compressor thread as soon as it is full (a thread is
// started whenever a piece would otherwise wait, up to one per processor
// besides the writing one, at most 15, and only while the process's writing
// and compressor threads together are fewer than its processors: a batch
// that writes a world on every processor starts none). The compressor
// threads are the process's side threads (see SideThreads.h), a few of them
// made ready when the stream starts, and the libdeflate compressors are kept
// for the next stream (ReusedCompressor). The last piece, and any
// still waiting, are deflated by the writing thread when the stream
// finishes; the pieces' streams are joined into one (DeflatePieces), each
// written to the file as soon as it and those before it are deflated. A
// piece's text is dropped once it is deflated, its stream once it is
// written. The cuts fall at fixed offsets, so the file is the same however
// many threads made it.
//
// On one processor the text is kept whole and deflated at once when the
// stream finishes: there the pieces would only cost size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/DeflatePieces.h"

struct libdeflate_compressor;

namespace brushlight {

class GzipCompressor {
public:
    // The deflate level: the smallest whose worlds are no larger than zlib's
    // level 8 made them, on every real map measured with brushlight-bench.
    static constexpr int kLevel = 5;
    // The length of the pieces deflated apart (see above). Each piece starts
    // with an empty window and fresh code tables, which on the real maps'
    // worlds costs about 1 % of the file at this length (64 KiB: 0.9 %,
    // 32 KiB: 3 %); and once the text ends, the last full piece may still
    // have all of its deflating ahead of it (about a millisecond at this
    // length), which is what the stream waits for.
    static constexpr std::size_t kPieceSize = 48 * 1024;

    // Sets up deflate for the file at path (named in its messages), with as
    // many threads as the processors this process may run on allow (see
    // above); "Not enough memory for compression" when that fails. A
    // threads value of 0 keeps the text whole; 1 or more cut it into pieces
    // and deflates them with at most that many threads besides the writing
    // one (fewer when the processors are busy with other streams).
    explicit GzipCompressor(const std::string& path);
    GzipCompressor(const std::string& path, unsigned threads);
    ~GzipCompressor();
    GzipCompressor(const GzipCompressor&) = delete;
    GzipCompressor& operator=(const GzipCompressor&) = delete;

    // Takes n more bytes of text; "Out of memory" when they do not fit.
    void compress(const unsigned char* data, std::size_t n);
    // Deflates what is left and writes header, body and trailer to fd; once
    // only. Throws "Not enough memory for compression", "Error compressing
    // output file." (also when called again, or after compress failed) or
    // "Error writing file %s. Disk full." (path, with the system's reason).
    void finishCompress(int fd);

    // Bytes written to the file so far, header and trailer included.
    std::uint32_t written() const noexcept { return written_; }

private:
    struct Piece;
    class Crew;

    void startPiece();
    void handOff();

    DeflatingThread counted_; // the writing thread, among the process's deflating ones
    std::string path_;
    ReusedCompressor compressor_; // the writing thread's
    std::size_t pieceLimit_;     // a piece's most text (no limit: the text is kept whole)
    std::uint64_t length_ = 0;   // the text so far
    std::uint32_t crc_ = 0;      // its CRC-32
    Piece* filling_ = nullptr;   // the piece that takes the text now
    std::unique_ptr<Crew> crew_; // the pieces and their threads
    std::uint32_t written_ = 0;
};

} // namespace brushlight
