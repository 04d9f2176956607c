#include "input/InputFile.h"

#include "base/ErrorText.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brushlight {

DiskFile::DiskFile(const std::string& path) : InputFile(path)
{
    // Opened without blocking, so a FIFO without a writer cannot hold the
    // program; only a regular file is read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        throwSystemError(errno, "Can't open file '%s'", path.c_str());
    struct stat st;
    int error = 0;
    if (::fstat(fd_, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    if (error == 0 && ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd_);
        fd_ = -1;
        if (error == EINVAL)
            throwError("Can't open file '%s'\nIt is not a regular file", path.c_str());
        throwSystemError(error, "Can't open file '%s'", path.c_str());
    }
}

DiskFile::~DiskFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// The position is kept here and every read says where it reads (pread): a
// seek costs no system call, and a read only its own.
std::int32_t DiskFile::read(void* buffer, std::int32_t count)
{
    if (count < 0)
        return -1;
    ssize_t got;
    do
        got = ::pread(fd_, buffer, static_cast<std::size_t>(count), position_);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return -1;
    position_ += got;
    return static_cast<std::int32_t>(got);
}

std::int32_t DiskFile::seek(std::int32_t offset, int origin)
{
    std::int64_t base;
    if (origin == 0)
        base = 0;
    else if (origin == 1)
        base = position_;
    else if (origin == 2)
        base = size();
    else
        return -1;
    const std::int64_t pos = base + offset;
    // Before the start, or beyond what a position can report (or a size that
    // could not be read): a failed seek moves nothing.
    if (base < 0 || pos < 0 || pos > INT32_MAX)
        return -1;
    position_ = pos;
    return static_cast<std::int32_t>(pos);
}

std::int32_t DiskFile::size()
{
    struct stat st;
    if (::fstat(fd_, &st) != 0 || st.st_size > INT32_MAX)
        return -1;
    return static_cast<std::int32_t>(st.st_size);
}

} // namespace brushlight
