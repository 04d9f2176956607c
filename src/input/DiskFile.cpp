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

std::int32_t DiskFile::read(void* buffer, std::int32_t count)
{
    if (count < 0)
        return -1;
    ssize_t got;
    do
        got = ::read(fd_, buffer, static_cast<std::size_t>(count));
    while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<std::int32_t>(got);
}

std::int32_t DiskFile::seek(std::int32_t offset, int origin)
{
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0)
        return -1;
    off_t here = ::lseek(fd_, 0, SEEK_CUR);
    off_t pos = ::lseek(fd_, offset, whence);
    if (pos < 0)
        return -1;
    if (pos > INT32_MAX) {
        // Beyond what a position can report: undo, so a failed seek moves nothing.
        ::lseek(fd_, here, SEEK_SET);
        return -1;
    }
    return static_cast<std::int32_t>(pos);
}

std::int32_t DiskFile::size()
{
    off_t here = ::lseek(fd_, 0, SEEK_CUR);
    off_t end = ::lseek(fd_, 0, SEEK_END);
    ::lseek(fd_, here, SEEK_SET);
    if (here < 0 || end < 0 || end > INT32_MAX)
        return -1;
    return static_cast<std::int32_t>(end);
}

} // namespace brushlight
