#include "base/StagedFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <limits.h>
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

// prefix followed by kRandomLength of kLetters.
bool hasStagedForm(std::string_view name, std::string_view prefix)
{
    if (name.size() != prefix.size() + kRandomLength || !name.starts_with(prefix))
        return false;
    return name.find_first_not_of(kLetters, prefix.size()) == std::string_view::npos;
}

} // namespace

bool isStagedFileName(const std::string& target, std::string_view fileName)
{
    const std::string base = target.substr(target.rfind('/') + 1);
    // A name too long for the suffix was shortened to ".tmpXXXXXX".
    const bool shortened = base.size() + 4 + kRandomLength > NAME_MAX;
    return hasStagedForm(fileName, base + ".tmp") || (shortened && hasStagedForm(fileName, ".tmp"));
}

StagedFile::StagedFile(const std::string& target) : target_(target)
{
    std::random_device seed;
    std::minstd_rand random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string prefix = target + ".tmp";
    bool shortened = false;
    std::string path;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        path = prefix;
        for (std::size_t i = 0; i < kRandomLength; ++i)
            path += kLetters[pick(random)];
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            tempPath_ = path;
            return;
        }
        if (errno == ENAMETOOLONG && !shortened) {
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

void removeStagedFiles(const std::string& target)
{
    std::filesystem::path folder = std::filesystem::path(target).parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (isStagedFileName(target, it->path().filename().string()))
            std::filesystem::remove(it->path(), error);
    }
}

} // namespace brushlight
