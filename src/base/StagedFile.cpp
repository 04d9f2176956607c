#include "base/StagedFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brushlight {

bool writeAll(int fd, const void* data, std::size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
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
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kRandomLength = 6;

std::atomic<bool> unnamedAllowed{true};

// The named temporary files of the process's uncommitted StagedFiles, for a
// forced stop. The lock is also held while a file gets its name and is
// renamed, so a forced stop never sees half of that.
std::mutex namedLock;
std::vector<std::string> namedFiles;
bool stopping = false; // under namedLock: the process is ending

void forget(const std::string& path)
{
    namedFiles.erase(std::remove(namedFiles.begin(), namedFiles.end(), path), namedFiles.end());
}

// prefix followed by kRandomLength of kLetters.
bool hasStagedForm(std::string_view name, std::string_view prefix)
{
    if (name.size() != prefix.size() + kRandomLength || !name.starts_with(prefix))
        return false;
    return name.find_first_not_of(kLetters, prefix.size()) == std::string_view::npos;
}

std::string folderOf(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : target.substr(0, slash);
}

// Tries fresh temporary names for target with make (which returns 0 or an
// errno) until one is taken; EEXIST tries another name, and a name too long
// for the suffix falls back to a short ".tmpXXXXXX" in the folder. Returns the
// name taken, or an empty text with error set.
std::string takeTempName(const std::string& target, const std::function<int(const std::string&)>& make,
                         int& error)
{
    std::random_device seed;
    std::minstd_rand random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string prefix = target + ".tmp";
    bool shortened = false;
    error = EEXIST;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string path = prefix;
        for (std::size_t i = 0; i < kRandomLength; ++i)
            path += kLetters[pick(random)];
        error = make(path);
        if (error == 0)
            return path;
        if (error == ENAMETOOLONG && !shortened) {
            prefix = target.substr(0, target.rfind('/') + 1) + ".tmp";
            shortened = true;
        } else if (error != EEXIST) {
            break;
        }
    }
    return {};
}

// File systems that have no unnamed files say so with one of these (EISDIR:
// a kernel that does not know O_TMPFILE sees only its O_DIRECTORY part).
bool refusesUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool isStagedFileName(const std::string& target, std::string_view fileName)
{
    const std::string base = target.substr(target.rfind('/') + 1);
    // A name too long for the suffix was shortened to ".tmpXXXXXX".
    const bool shortened = base.size() + 4 + kRandomLength > NAME_MAX;
    return hasStagedForm(fileName, base + ".tmp") || (shortened && hasStagedForm(fileName, ".tmp"));
}

void removeStagedFiles() noexcept
{
    std::lock_guard<std::mutex> lock(namedLock);
    stopping = true;
    for (const std::string& path : namedFiles)
        ::unlink(path.c_str());
    namedFiles.clear();
}

void StagedFile::allowUnnamedFiles(bool allow) noexcept { unnamedAllowed = allow; }

StagedFile::StagedFile(const std::string& target) : target_(target)
{
    if (unnamedAllowed) {
        fd_ = ::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            unnamed_ = true;
            return;
        }
        error_ = errno;
        if (!refusesUnnamedFiles(error_))
            return;
    }
    std::lock_guard<std::mutex> lock(namedLock);
    if (stopping) {
        error_ = ECANCELED;
        return;
    }
    tempPath_ = takeTempName(target, [this](const std::string& path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd_ >= 0 ? 0 : errno;
    }, error_);
    if (!tempPath_.empty()) {
        error_ = 0;
        namedFiles.push_back(tempPath_);
    }
}

StagedFile::~StagedFile()
{
    if (!committed_)
        discard();
}

int StagedFile::writerDescriptor() noexcept
{
    if (fd_ < 0)
        return -1;
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        error_ = errno;
    return fd;
}

bool StagedFile::fail() noexcept
{
    error_ = errno;
    discard();
    return false;
}

bool StagedFile::sync() noexcept
{
    if (synced_)
        return true;
    if (fd_ < 0) {
        error_ = error_ ? error_ : EBADF;
        return false;
    }
    // A file system that cannot sync (EINVAL) has nothing better to offer.
    if (::fsync(fd_) != 0 && errno != EINVAL) {
        error_ = errno;
        return false;
    }
    synced_ = true;
    return true;
}

bool StagedFile::commit() noexcept
{
    if (committed_)
        return true;
    if (!sync()) {
        discard();
        return false;
    }
    // A replaced file's permission bits carry over, so a private file stays
    // private; a link or device in the target's place keeps nothing.
    struct stat old;
    if (::lstat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd_, old.st_mode & 07777) != 0
        && ::fchmod(fd_, old.st_mode & 0777) != 0)
        return fail();

    {
        std::lock_guard<std::mutex> lock(namedLock);
        if (stopping) {
            // Its name, if it had one, went with the forced stop.
            error_ = ECANCELED;
            tempPath_.clear();
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        if (unnamed_) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            int error = 0;
            tempPath_ = takeTempName(target_, [&](const std::string& path) {
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    return 0;
                // Without /proc, linking the descriptor itself may still be allowed.
                if (errno == ENOENT && ::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
                    return 0;
                return errno;
            }, error);
            if (tempPath_.empty()) {
                error_ = error;
                ::close(fd_);
                fd_ = -1;
                return false;
            }
            namedFiles.push_back(tempPath_);
        }
        if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
            error_ = errno;
            ::unlink(tempPath_.c_str());
            forget(tempPath_);
            tempPath_.clear();
            discard();
            return false;
        }
        forget(tempPath_);
    }
    syncFolder(folderOf(target_));
    ::close(fd_);
    fd_ = -1;
    tempPath_.clear();
    committed_ = true;
    return true;
}

void StagedFile::discard() noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        std::lock_guard<std::mutex> lock(namedLock);
        ::unlink(tempPath_.c_str());
        forget(tempPath_);
        tempPath_.clear();
    }
}

} // namespace brushlight
