#include "base/StagedFile.h"

#include "base/ErrorText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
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

// The group in effect on this thread (StagedFileGroup::Scope) and its owner.
thread_local StagedFileGroup* currentGroup = nullptr;
thread_local int currentOwner = 0;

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

// Why a target that stands at path is refused (a RefusedTarget), or 0 when
// it may be written: nothing, a regular file or a link is replaced, a
// character device or FIFO written into when targets allows it.
int refusal(mode_t mode, StagedFile::Targets targets)
{
    if (S_ISREG(mode) || S_ISLNK(mode))
        return 0;
    if (S_ISDIR(mode))
        return EISDIR;
    if (S_ISSOCK(mode))
        return kTargetIsSocket;
    if (S_ISBLK(mode))
        return kTargetIsBlockDevice;
    if ((S_ISCHR(mode) || S_ISFIFO(mode)) && targets == StagedFile::Targets::regularFileOrDevice)
        return 0;
    return kTargetIsNotRegular;
}

// Locks a file just made under path and checks that path still names it: a
// sweep of stale files (which locks before it removes) may have taken it in
// the moment between its creation and the lock. True when it is ours.
bool lockNamedFile(int fd, const std::string& path)
{
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return false;
    struct stat mine, named;
    return ::fstat(fd, &mine) == 0 && ::lstat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev
        && mine.st_ino == named.st_ino;
}

// Closes the descriptors of n replaced files on a thread of its own (at once
// where no thread can be made): the last reference to a file that a rename
// unlinked frees its blocks, and on a file system that discards freed blocks
// at once that waits for the disk. The thread is made on the first call and
// kept for the process's life, waiting for the next files, so that a commit
// does not pay for a new thread each time.
class Closer {
public:
    void close(const int* files, std::size_t n) noexcept
    {
        try {
            {
                const std::lock_guard<std::mutex> hold(lock_);
                if (!started_) {
                    std::thread([this] { serve(); }).detach();
                    started_ = true;
                }
                held_.insert(held_.end(), files, files + n);
            }
            wake_.notify_one();
        } catch (...) {
            for (std::size_t i = 0; i < n; ++i)
                ::close(files[i]);
        }
    }

private:
    void serve()
    {
        std::vector<int> closing;
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return !held_.empty(); });
            closing.swap(held_);
            hold.unlock();
            for (const int fd : closing)
                ::close(fd);
            closing.clear();
            hold.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<int> held_;
    bool started_ = false;
};

void letGo(const int* files, std::size_t n) noexcept
{
    if (n == 0)
        return;
    // Never destroyed: its thread waits on it until the process ends.
    static Closer* const closer = new (std::nothrow) Closer;
    if (closer != nullptr) {
        closer->close(files, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        ::close(files[i]);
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

bool isStagedFileName(std::string_view fileName)
{
    if (fileName.size() < 4 + kRandomLength)
        return false;
    const std::string_view prefix = fileName.substr(0, fileName.size() - kRandomLength);
    return prefix.ends_with(".tmp") && hasStagedForm(fileName, prefix);
}

std::vector<std::string> removeStaleStagedFiles(const std::string& folder)
{
    std::vector<std::string> removed;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return removed;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return removed;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isStagedFileName(name))
            continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info, named;
        // A file that no process holds locked is one whose StagedFile is gone
        // without removing it: its process was killed. The lock is held while
        // the name goes, so a StagedFile made meanwhile sees its name lost.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == info.st_dev && named.st_ino == info.st_ino
            && ::unlinkat(dirFd, name.c_str(), 0) == 0)
            removed.push_back(folder + (folder.ends_with('/') ? "" : "/") + name);
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

namespace {

// Under namedLock: the forced stop's part that a signal handler may do too
// (no memory is allocated or freed).
void unlinkNamedFilesLocked() noexcept
{
    stopping = true;
    for (const std::string& path : namedFiles)
        ::unlink(path.c_str());
}

} // namespace

void removeStagedFiles() noexcept
{
    std::lock_guard<std::mutex> lock(namedLock);
    unlinkNamedFilesLocked();
    namedFiles.clear();
}

bool removeStagedFilesFromHandler() noexcept
{
    // Never waits: the handler may have interrupted the very thread that
    // holds the lock. Kept once taken, as the process ends.
    if (!namedLock.try_lock())
        return false;
    unlinkNamedFilesLocked();
    return true;
}

void StagedFile::allowUnnamedFiles(bool allow) noexcept { unnamedAllowed = allow; }

StagedFile::StagedFile(const std::string& target, Targets targets)
    : target_(target), group_(currentGroup), owner_(currentOwner)
{
    struct stat existing;
    if (::lstat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        error_ = refusal(existing.st_mode, targets);
        if (error_ == 0)
            openDirect(existing.st_mode & S_IFMT);
        return;
    }
    if (unnamedAllowed) {
        fd_ = ::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            // Locked before it gets a name, so no sweep takes it for stale.
            ::flock(fd_, LOCK_EX);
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
        if (fd_ < 0)
            return errno;
        if (lockNamedFile(fd_, path))
            return 0;
        // A sweep removed it in the moment before the lock: another name.
        ::close(fd_);
        fd_ = -1;
        return EEXIST;
    }, error_);
    if (!tempPath_.empty()) {
        error_ = 0;
        namedFiles.push_back(tempPath_);
    }
}

void StagedFile::openDirect(mode_t kind) noexcept
{
    // A FIFO is opened without waiting for a reader (a run would hang there,
    // deaf to Ctrl-C); the writes that follow wait for it as usual.
    const int flags = O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC | (kind == S_IFIFO ? O_NONBLOCK : 0);
    fd_ = ::open(target_.c_str(), flags);
    if (fd_ < 0) {
        error_ = kind == S_IFIFO && errno == ENXIO ? kTargetFifoHasNoReader : errno;
        return;
    }
    struct stat opened;
    // What was opened must still be what was looked at, never a file swapped in.
    const bool stated = ::fstat(fd_, &opened) == 0;
    if (!stated || (opened.st_mode & S_IFMT) != kind) {
        error_ = !stated ? errno : S_ISDIR(opened.st_mode) ? EISDIR : kTargetIsNotRegular;
        ::close(fd_);
        fd_ = -1;
        return;
    }
    if (kind == S_IFIFO)
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    direct_ = true;
}

StagedFile::~StagedFile()
{
    if (!committed_)
        discard();
}

bool StagedFile::write(const void* data, std::size_t n) noexcept
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (!writeAll(fd_, data, n))
        return false;
    written_ += static_cast<off_t>(n);
    const off_t chunk = static_cast<off_t>(kWritebackChunk);
    const off_t whole = (written_ - writebackStart_) / chunk * chunk;
    if (whole > 0 && !direct_) {
        // Only started: the disk writes it while the text goes on.
        ::sync_file_range(fd_, writebackStart_, whole, SYNC_FILE_RANGE_WRITE);
        writebackStart_ += whole;
    }
    return true;
}

void StagedFile::startWriteback() noexcept
{
    // The rest of the file, to its end (a device or FIFO written into
    // directly has nothing to hand over).
    if (fd_ >= 0 && !direct_)
        ::sync_file_range(fd_, writebackStart_, 0, SYNC_FILE_RANGE_WRITE);
    writebackStart_ = written_;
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
    if (group_ && !direct_ && fd_ >= 0) {
        // The group syncs it with the others before it is renamed; its data
        // goes to the disk meanwhile.
        startWriteback();
        return true;
    }
    if (fd_ < 0) {
        error_ = error_ ? error_ : EBADF;
        return false;
    }
    // The data and what it takes to read it back (its size, its blocks) are
    // all the rename needs to leave the old file or the whole new one; the
    // inode's times may wait. A file system that cannot sync (EINVAL) has
    // nothing better to offer.
    if (::fdatasync(fd_) != 0 && errno != EINVAL) {
        error_ = errno;
        return false;
    }
    synced_ = true;
    return true;
}

bool StagedFile::commit() noexcept
{
    int replaced = -1;
    const bool done = commit(replaced);
    if (replaced >= 0)
        letGo(&replaced, 1);
    return done;
}

bool StagedFile::commit(int& replaced) noexcept
{
    if (committed_)
        return true;
    if (group_ && !direct_ && fd_ >= 0) {
        try {
            startWriteback();
            group_->adopt(*this);
            return true;
        } catch (...) { // no memory to queue it: committed here and now
            group_ = nullptr;
        }
    }
    if (!sync()) {
        discard();
        return false;
    }
    if (direct_) {
        ::close(fd_);
        fd_ = -1;
        committed_ = true;
        return true;
    }
    // A replaced file's permission bits carry over, so a private file stays
    // private; a link in the target's place keeps nothing. Whatever else came
    // into the target's place meanwhile is never replaced.
    struct stat old;
    const bool exists = ::lstat(target_.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
        error_ = refusal(old.st_mode, Targets::regularFile);
        discard();
        return false;
    }
    if (exists && S_ISREG(old.st_mode) && ::fchmod(fd_, old.st_mode & 07777) != 0
        && ::fchmod(fd_, old.st_mode & 0777) != 0)
        return fail();
    // Held so that the rename does not free the replaced file's blocks here
    // (the caller lets it go); kept only once the rename has succeeded.
    const int held = exists && S_ISREG(old.st_mode) ? ::open(target_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    const auto release = [held] {
        if (held >= 0)
            ::close(held);
    };

    {
        std::lock_guard<std::mutex> lock(namedLock);
        if (stopping) {
            // Its name, if it had one, went with the forced stop.
            error_ = ECANCELED;
            tempPath_.clear();
            ::close(fd_);
            fd_ = -1;
            release();
            return false;
        }
        if (unnamed_) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            // With nothing at the target the file gets its final name at
            // once: no temporary name that a kill could leave behind. (One
            // that came meanwhile makes it EEXIST, and the rename below.)
            if (!exists && linkFile(self, target_)) {
                finishCommit();
                return true;
            }
            int error = 0;
            tempPath_ = takeTempName(target_, [&](const std::string& path) {
                return linkFile(self, path) ? 0 : errno;
            }, error);
            if (tempPath_.empty()) {
                error_ = error;
                ::close(fd_);
                fd_ = -1;
                release();
                return false;
            }
            // Renamed at once: the name is left only by a kill between the
            // two calls (and a later run's sweep removes it).
        }
        if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
            error_ = errno;
            ::unlink(tempPath_.c_str());
            forget(tempPath_);
            tempPath_.clear();
            discard();
            release();
            return false;
        }
        forget(tempPath_);
    }
    replaced = held;
    finishCommit();
    return true;
}

bool StagedFile::linkFile(const std::string& self, const std::string& path) noexcept
{
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    // Without /proc, linking the descriptor itself may still be allowed.
    return errno == ENOENT && ::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

void StagedFile::finishCommit() noexcept
{
    ::close(fd_);
    fd_ = -1;
    tempPath_.clear();
    committed_ = true;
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

namespace brushlight {

StagedFile::StagedFile(TakeOver, StagedFile& other) noexcept
    : target_(std::move(other.target_)), tempPath_(std::move(other.tempPath_)), fd_(other.fd_),
      error_(other.error_), unnamed_(other.unnamed_), direct_(other.direct_)
{
    other.fd_ = -1;
    other.tempPath_.clear();
    other.committed_ = true;
}

StagedFileGroup::Scope::Scope(StagedFileGroup& group, int owner) noexcept
    : previous_(currentGroup), previousOwner_(currentOwner)
{
    currentGroup = &group;
    currentOwner = owner;
}

StagedFileGroup::Scope::Scope(const InEffect& other) noexcept : previous_(currentGroup), previousOwner_(currentOwner)
{
    currentGroup = other.group;
    currentOwner = other.owner;
}

StagedFileGroup::Scope::~Scope()
{
    currentGroup = previous_;
    currentOwner = previousOwner_;
}

StagedFileGroup::~StagedFileGroup() { flush(); }

StagedFileGroup::InEffect StagedFileGroup::inEffect() noexcept { return {currentGroup, currentOwner}; }

void StagedFileGroup::adopt(StagedFile& file)
{
    const int owner = file.owner_;
    std::lock_guard<std::mutex> guard(lock_);
    waiting_.reserve(waiting_.size() + 1); // may throw: the file is still the caller's
    waiting_.push_back(std::unique_ptr<StagedFile>(new StagedFile(StagedFile::TakeOver{}, file)));
    waiting_.back()->owner_ = owner;
    if (waiting_.size() >= limit_)
        flushLocked();
}

std::vector<StagedFileGroup::Failure> StagedFileGroup::flush()
{
    std::lock_guard<std::mutex> guard(lock_);
    flushLocked();
    return std::move(failures_);
}

void StagedFileGroup::flushLocked()
{
    if (waiting_.empty())
        return;
    // One sync per file system; where it fails, each of its files on its own.
    std::vector<dev_t> synced, failed;
    for (const std::unique_ptr<StagedFile>& file : waiting_) {
        struct stat info;
        if (::fstat(file->fd_, &info) != 0)
            continue;
        if (std::find(synced.begin(), synced.end(), info.st_dev) != synced.end()
            || std::find(failed.begin(), failed.end(), info.st_dev) != failed.end())
            continue;
        (::syncfs(file->fd_) == 0 ? synced : failed).push_back(info.st_dev);
    }
    std::vector<std::string> folders;
    std::vector<int> replaced;
    replaced.reserve(waiting_.size());
    for (std::unique_ptr<StagedFile>& file : waiting_) {
        struct stat info;
        file->synced_ = ::fstat(file->fd_, &info) == 0
            && std::find(synced.begin(), synced.end(), info.st_dev) != synced.end();
        const std::string target = file->target_;
        int held = -1;
        const bool done = file->commit(held);
        if (held >= 0)
            replaced.push_back(held);
        if (done) {
            std::string folder = folderOf(target);
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(std::move(folder));
        } else {
            failures_.push_back({target, file->error(), file->owner_});
        }
    }
    waiting_.clear();
    for (const std::string& folder : folders)
        syncFolder(folder);
    letGo(replaced.data(), replaced.size());
}

} // namespace brushlight
