#pragma once
// OutputStream: the world file being written, plain or gzip-compressed.
// Characters collect in a buffer (put: 64 KiB for plain output, 4096 bytes
// for compressed or in-memory text) that is handed to the file or the
// compressor when full; the compressor deflates the text in pieces as it
// comes, on threads of its own, and ends the member when the stream
// finishes (see GzipCompressor). Plain text goes to the disk in large chunks
// while it is still being written (StagedFile::write), so the sync at the
// end has little left to do.
//
// The text goes into a StagedFile beside the target that replaces the target
// only when finish succeeds. A stream destroyed without finish (a failed or
// cancelled run) removes its temporary file, so a world the user already had
// under that name survives the failed run. A character device or FIFO at the
// target (`-o /dev/null`) is written into directly instead; a folder, socket
// or block device there is refused.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/StagedFile.h"

namespace brushlight {

class GzipCompressor;

class OutputStream {
public:
    // The pieces compressed output hands to the compressor (and an
    // in-memory stream to its text), and the most a fast path may reserve.
    static constexpr std::size_t kBufferSize = 4096;
    // Plain output goes to the file in larger pieces: each write call costs
    // about as much as copying some kilobytes of text.
    static constexpr std::size_t kPlainBufferSize = 65536;

    // Opens the output for path; "Can't create file %s" (path) when the file
    // cannot be made. compress selects gzip output.
    OutputStream(const std::string& path, bool compress);
    // A stream that collects its text in memory (takeText) instead of a file:
    // text laid out apart and appended to a world later.
    OutputStream();
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Stores one byte; a full buffer is passed on at once.
    void put(char c)
    {
        *pos_++ = c;
        if (pos_ == end_)
            flush();
    }

    // Stores n bytes, passing on each buffer that fills.
    void write(const char* data, std::size_t n)
    {
        while (n > 0) {
            const std::size_t room = static_cast<std::size_t>(end_ - pos_);
            const std::size_t k = n < room ? n : room;
            std::memcpy(pos_, data, k);
            pos_ += k;
            data += k;
            n -= k;
            if (pos_ == end_)
                flush();
        }
    }

    // Direct formatting for the writer's fast paths: reserve(n) passes the
    // buffered bytes on first when fewer than n (at most kBufferSize) are
    // free and returns where the next byte goes; the caller stores at most n
    // bytes from there and hands the end of what it stored to advance.
    char* reserve(std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - pos_) < n)
            flush();
        return pos_;
    }
    void advance(char* to)
    {
        pos_ = to;
        if (pos_ == end_)
            flush();
    }

    // Passes the buffered bytes to the file or the compressor and counts them.
    // "Error writing file %s. Disk full." (path) on a short plain write.
    void flush();
    // Writes everything left and ends the gzip member (deflating what is not
    // deflated yet): the file is complete but not yet in place, so a run
    // cancelled meanwhile can still leave the earlier file as it was.
    void complete();
    // Completes the file and puts it in place under the target name. After it
    // the file is kept.
    void finish();

    bool compressed() const noexcept { return compressor_ != nullptr; }
    bool finished() const noexcept { return file_ && file_->committed(); }
    // The text of an in-memory stream so far; the stream starts over empty.
    std::string takeText();
    // Size of the uncompressed text passed out of the buffer so far.
    std::uint32_t byteCount() const noexcept { return byteCount_; }
    // Size of the file on disk: the compressed bytes, or byteCount for plain output.
    std::uint32_t fileSize() const noexcept;
    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
    std::optional<StagedFile> file_; // none for an in-memory stream
    std::string memory_;
    std::unique_ptr<GzipCompressor> compressor_;
    std::uint32_t byteCount_ = 0;
    bool completed_ = false;
    char* pos_;
    char* end_;
    std::unique_ptr<char[]> buffer_;
};

} // namespace brushlight
