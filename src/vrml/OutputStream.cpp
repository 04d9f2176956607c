#include "vrml/OutputStream.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include "job/ErrorText.h"
#include "vrml/GzipCompressor.h"

namespace brushlight {

namespace {

// Creates a new file "<target>.tmpXXXXXX" (X a random letter or digit) with
// read and write permission as the user's umask allows, and returns its
// descriptor, or -1 when the folder takes no new file. A target whose name
// leaves no room for the suffix gets a short ".tmpXXXXXX" in its folder.
int createTempBeside(const std::string& target, std::string& tempPath)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::minstd_rand random(seed());
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    std::string prefix = target + ".tmp";
    bool shortened = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = prefix;
        for (int i = 0; i < 6; ++i)
            tempPath += kLetters[pick(random)];
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == ENAMETOOLONG && !shortened) {
            prefix = target.substr(0, target.rfind('/') + 1) + ".tmp";
            shortened = true;
            continue;
        }
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

OutputStream::OutputStream(const std::string& path, bool compress)
    : path_(path), buffer_(new char[kBufferSize])
{
    pos_ = buffer_.get();
    end_ = buffer_.get() + kBufferSize;
    if (compress)
        compressor_ = std::make_unique<GzipCompressor>();
    fd_ = createTempBeside(path_, tempPath_);
    if (fd_ < 0)
        throwError("Can't create file %s", path_.c_str());
}

OutputStream::~OutputStream()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!finished_)
        ::unlink(tempPath_.c_str());
}

void OutputStream::closeFile()
{
    if (fd_ >= 0) {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR)
            throwError("Error writing file %s. Disk full.", path_.c_str());
    }
}

void OutputStream::flush()
{
    std::size_t n = static_cast<std::size_t>(pos_ - buffer_.get());
    if (n == 0)
        return;
    pos_ = buffer_.get();
    if (compressor_)
        compressor_->compress(fd_, reinterpret_cast<const unsigned char*>(buffer_.get()), n);
    else if (!writeAll(fd_, buffer_.get(), n))
        throwError("Error writing file %s. Disk full.", path_.c_str());
    byteCount_ += static_cast<std::uint32_t>(n);
}

void OutputStream::finish()
{
    if (finished_)
        return;
    flush();
    if (compressor_)
        compressor_->finishCompress(fd_);
    closeFile();
    if (std::rename(tempPath_.c_str(), path_.c_str()) != 0)
        throwError("Can't create file %s", path_.c_str());
    finished_ = true;
}

std::uint32_t OutputStream::fileSize() const noexcept
{
    return compressor_ ? compressor_->written() : byteCount_;
}

} // namespace brushlight
