/*
 * Writes a file under a temporary name beside its target and renames it into place on commit. The
 * constructor creates the file, the caller fills it through the descriptor, and commit closes
 * before renaming, so a close error leaves the target untouched. The destructor removes what was
 * not committed.
 */
#include "job/StagedFile.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace brushlight {

bool writeAll(int fd, const void* data, std::size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        // A write may take fewer bytes than asked: if 4 of 10 are accepted, p moves on by 4 and 6
        // remain.
        ssize_t done = ::write(fd, p, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

namespace {

constexpr int kAttempts = 100;

} // namespace

StagedFile::StagedFile(const std::string& target) : target_(target)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::minstd_rand random(seed());
    // sizeof counts the closing NUL: 63 - 2 gives 61, the index of the last of the 62 characters.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    std::string prefix = target + ".tmp";
    bool shortened = false;
    std::string path;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        path = prefix;
        for (int i = 0; i < 6; ++i)
            path += kLetters[pick(random)];
        // O_EXCL fails on an existing name, so another writer's file is never opened; EEXIST draws
        // six new letters.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            tempPath_ = path;
            return;
        }
        if (errno == ENAMETOOLONG && !shortened) {
            // Drops the file name but stays in the folder, as the rename needs: out/long.wrl gives
            // out/.tmp. Without a slash, npos + 1 is 0 and the prefix is just .tmp.
            prefix = target.substr(0, target.rfind('/') + 1) + ".tmp";
            shortened = true;
        } else if (errno != EEXIST) {
            return;
        }
    }
}

StagedFile::~StagedFile()
{
    if (!committed_)
        discard();
}

int StagedFile::releaseDescriptor() noexcept
{
    int fd = fd_;
    fd_ = -1;
    return fd;
}

bool StagedFile::close() noexcept
{
    if (fd_ < 0)
        return true;
    // Clears fd_ first, so a later discard cannot close the same number again.
    int fd = releaseDescriptor();
    // After an interrupted close the descriptor is gone and nothing says the
    // data was lost.
    return ::close(fd) == 0 || errno == EINTR;
}

bool StagedFile::commit() noexcept
{
    if (committed_)
        return true;
    if (!created() || !close() || std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        discard();
        return false;
    }
    committed_ = true;
    return true;
}

void StagedFile::discard() noexcept
{
    if (fd_ >= 0)
        ::close(releaseDescriptor());
    if (created()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

} // namespace brushlight
