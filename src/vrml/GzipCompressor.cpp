#include "vrml/GzipCompressor.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include <libdeflate.h>
#include "base/Processors.h"

#include "base/ErrorText.h"
#include "base/GrowableArray.h"
#include "base/StagedFile.h"
#include "job/SideThreads.h"

namespace brushlight {

namespace {

constexpr unsigned char kGzipHeader[10] = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B};
constexpr std::size_t kTrailerSize = 8;
constexpr unsigned kMostThreads = 15;
constexpr std::uint64_t kMostText = 0x7FFFFFFF;
// The side threads made ready when a stream starts: the text comes two and a
// half to five times as fast as one thread deflates it, and a thread made
// while the others work may wait milliseconds for a processor of its own,
// where one that was made ahead and is woken goes to an idle one.
constexpr unsigned kPreparedThreads = 4;

void putLittleEndian32(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

// One piece of the text and, once deflated, its stream; every piece but the
// last is made to continue into the next (see DeflateStreamEnd).
struct GzipCompressor::Piece {
    enum class State { filling, waiting, deflating, done, noMemory, failed };

    GrowableArray text; // its first length bytes
    std::size_t length = 0;
    bool last = false;
    State state = State::filling;
    DeflatedPiece out;

    // Deflates the text into out; returns the state it ends in, which the
    // caller sets under the crew's lock.
    State deflate(libdeflate_compressor* compressor)
    {
        switch (deflatePiece(compressor, static_cast<const unsigned char*>(text.items()), length, last, out)) {
        case DeflatedPiece::State::done:
            text.clear(); // no longer needed
            return State::done;
        case DeflatedPiece::State::noMemory:
            return State::noMemory;
        case DeflatedPiece::State::failed:
            break;
        }
        return State::failed;
    }
};

// The pieces in text order, and the threads that deflate the waiting ones,
// each with a compressor of its own. They are the process's side threads,
// which outlive the crew: a task that takes waiting pieces starts on one as
// pieces come, and ends when the crew closes. A task that cannot start
// leaves its pieces to the writing thread.
class GzipCompressor::Crew {
public:
    explicit Crew(unsigned mostThreads) : mostThreads_(mostThreads) {}

    ~Crew()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            closing_ = true;
        }
        wake_.notify_all();
        tasks_.clear(); // waits for each
    }

    // A new piece at the end, for the writing thread to fill.
    Piece& add()
    {
        auto piece = std::make_unique<Piece>();
        std::lock_guard<std::mutex> hold(lock_);
        pieces_.push_back(std::move(piece));
        return *pieces_.back();
    }

    // The piece being filled is complete: a thread deflates it, started for
    // it when none is free. The last piece starts none: the writing thread
    // would wait for it anyway, and deflates it itself unless a free thread
    // is quicker.
    void submit(Piece& piece)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            piece.state = Piece::State::waiting;
            ++waiting_;
            if (!piece.last && waiting_ > live_ - busy_)
                startThread();
        }
        wake_.notify_one();
    }

    // Deflates the pieces still waiting with compressor on this thread and
    // hands every piece to take in text order, each as soon as it and those
    // before it have been deflated (or have failed), while the threads are
    // still at the later ones. take runs on this thread without the lock.
    template <typename Take>
    void finish(libdeflate_compressor* compressor, Take take)
    {
        std::unique_lock<std::mutex> hold(lock_);
        std::size_t taken = 0;
        while (taken < pieces_.size()) {
            if (deflateNext(compressor, hold))
                continue;
            if (!ended(*pieces_[taken])) {
                ended_.wait(hold);
                continue;
            }
            Piece& piece = *pieces_[taken++];
            hold.unlock();
            take(piece);
            hold.lock();
        }
    }

private:
    // Deflates the first waiting piece (the lock released meanwhile); false
    // when none waits.
    bool deflateNext(libdeflate_compressor* compressor, std::unique_lock<std::mutex>& hold)
    {
        if (waiting_ == 0)
            return false;
        // Pieces are handed on in text order, so the waiting ones follow the
        // last one taken.
        Piece* piece = pieces_[next_++].get();
        piece->state = Piece::State::deflating;
        --waiting_;
        hold.unlock();
        const Piece::State state = piece->deflate(compressor);
        hold.lock();
        piece->state = state;
        ended_.notify_all();
        return true;
    }

    static bool ended(const Piece& piece) noexcept
    {
        return piece.state != Piece::State::filling && piece.state != Piece::State::waiting
            && piece.state != Piece::State::deflating;
    }

    // Under the lock: one more thread, unless there are enough.
    void startThread()
    {
        if (tasks_.size() >= mostThreads_ || !takeDeflatingHelper())
            return;
        try {
            tasks_.emplace_back([this] {
                work();
                releaseDeflatingHelper();
            });
            ++live_;
        } catch (const std::exception&) {
            releaseDeflatingHelper();
            mostThreads_ = 0; // no more threads: the writing thread does the rest
        }
    }

    void work()
    {
        const ReusedCompressor own(kLevel);
        std::unique_lock<std::mutex> hold(lock_);
        if (own.get() == nullptr) {
            --live_; // its pieces go to the others, or to the writing thread
            return;
        }
        while (!closing_) {
            ++busy_;
            const bool deflated = deflateNext(own.get(), hold);
            --busy_;
            if (!deflated)
                wake_.wait(hold);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;     // a piece waits, or closing
    std::condition_variable ended_;    // a piece was deflated (or failed)
    std::deque<std::unique_ptr<Piece>> pieces_;
    std::vector<SideTask> tasks_;
    unsigned mostThreads_;
    std::size_t next_ = 0; // the first piece no thread has taken
    unsigned waiting_ = 0;                 // pieces
    unsigned live_ = 0, busy_ = 0;         // threads that take pieces, and those deflating one
    bool closing_ = false;
};

GzipCompressor::GzipCompressor(const std::string& path)
    : GzipCompressor(path, std::min(usableProcessors() - 1, kMostThreads))
{
}

GzipCompressor::GzipCompressor(const std::string& path, unsigned threads)
    : path_(path), compressor_(kLevel),
      pieceLimit_(threads > 0 ? kPieceSize : SIZE_MAX)
{
    if (compressor_.get() == nullptr)
        throwError("Not enough memory for compression");
    try {
        crew_ = std::make_unique<Crew>(threads);
        startPiece();
    } catch (const std::bad_alloc&) {
        throwError("Not enough memory for compression");
    }
    if (threads > 0) {
        try {
            prepareSideThreads(static_cast<int>(std::min({threads, freeDeflatingHelpers(), kPreparedThreads})));
        } catch (const std::exception&) {
            // none made ahead: the crew makes them as pieces come, or deflates without
        }
    }
}

GzipCompressor::~GzipCompressor()
{
    crew_.reset(); // its threads use no compressor of ours, but stop before it goes
}

void GzipCompressor::startPiece()
{
    filling_ = &crew_->add();
    if (pieceLimit_ != SIZE_MAX)
        filling_->text.reserve(static_cast<std::uint32_t>(pieceLimit_));
}

void GzipCompressor::handOff()
{
    crew_->submit(*filling_);
    try {
        startPiece();
    } catch (const std::bad_alloc&) {
        throwError("Out of memory");
    }
}

void GzipCompressor::compress(const unsigned char* data, std::size_t n)
{
    if (filling_ == nullptr)
        throwError("Error compressing output file."); // after finishCompress, or a failure
    if (n > kMostText - length_) {
        filling_ = nullptr;
        throwError("Out of memory");
    }
    crc_ = libdeflate_crc32(crc_, data, n);
    length_ += n;
    try {
        while (n > 0) {
            Piece& piece = *filling_;
            const std::size_t k = std::min(n, pieceLimit_ - piece.length);
            piece.text.reserve(static_cast<std::uint32_t>(piece.length + k)); // below 2 GiB: checked above
            std::memcpy(static_cast<unsigned char*>(piece.text.items()) + piece.length, data, k);
            piece.length += k;
            data += k;
            n -= k;
            if (piece.length == pieceLimit_)
                handOff();
        }
    } catch (...) {
        filling_ = nullptr; // the text is no longer whole: nothing more is taken or written
        throw;
    }
}

void GzipCompressor::finishCompress(int fd)
{
    if (filling_ == nullptr) // finished or failed already: nothing whole is left to write
        throwError("Error compressing output file.");
    filling_->last = true;
    crew_->submit(*filling_);
    filling_ = nullptr;
    // Each piece is written as soon as it and those before it are deflated,
    // while the threads are still at the later ones; after a failure nothing
    // more is written (the file is not put in place).
    Piece::State failure = Piece::State::done;
    int writeError = 0; // the reason the first write that failed gave
    const auto put = [&](const void* data, std::size_t n) {
        if (writeError == 0 && !writeAll(fd, data, n))
            writeError = errno != 0 ? errno : EIO;
    };
    put(kGzipHeader, sizeof kGzipHeader);
    std::size_t size = sizeof kGzipHeader + kTrailerSize;
    crew_->finish(compressor_.get(), [&](Piece& piece) {
        if (piece.state != Piece::State::done && failure == Piece::State::done)
            failure = piece.state;
        if (failure != Piece::State::done)
            return;
        put(piece.out.bytes.get(), piece.out.size);
        size += piece.out.size;
        piece.out = DeflatedPiece{}; // written: no longer needed
    });
    if (failure == Piece::State::noMemory)
        throwError("Not enough memory for compression");
    if (failure != Piece::State::done)
        throwError("Error compressing output file.");
    unsigned char trailer[kTrailerSize];
    putLittleEndian32(trailer, crc_);
    putLittleEndian32(trailer + 4, static_cast<std::uint32_t>(length_));
    put(trailer, kTrailerSize);
    if (writeError != 0)
        throwSystemError(writeError, "Error writing file %s. Disk full.", path_.c_str());
    written_ = static_cast<std::uint32_t>(size);
}

} // namespace brushlight
