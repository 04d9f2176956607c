#pragma once
// StagedFile: a file written under a temporary name beside its target and
// renamed over the target only when complete. Until commit, the target is
// never opened, truncated or removed: a failed or cancelled write leaves a
// file the user already had byte for byte as it was, and a target that is a
// link or a device is replaced by the finished file, not written through.
//
//   StagedFile out(path);
//   if (!out.created()) throwError("Can't create file '%s'", path.c_str());
//   ... write to out.descriptor() ...
//   if (!out.close()) throwError(... disk full ...);
//   if (!out.commit()) throwError("Can't create file '%s'", path.c_str());
//
// Destroyed without a successful commit, it closes and removes the temporary
// file.

#include <cstddef>
#include <string>
#include <string_view>

namespace brushlight {

// Writes all n bytes to fd, going on after short writes and interruptions;
// false when the file takes no more (disk full, size limit, error).
bool writeAll(int fd, const void* data, std::size_t n);

// True when fileName (a name in the target's folder) has the form of a
// temporary file a StagedFile for target makes: what a forced stop removes
// when no StagedFile is left to do it.
bool isStagedFileName(const std::string& target, std::string_view fileName);

// Removes every temporary file of target's form from target's folder (the
// target itself stays as it is): the cleanup of a forced stop, which ends the
// program while a world is being written.
void removeStagedFiles(const std::string& target);

class StagedFile {
public:
    // Creates a new file "<target>.tmpXXXXXX" (X a random letter or digit),
    // never one that exists, with read and write permission as the umask
    // allows. A target whose name leaves no room for the suffix gets a short
    // ".tmpXXXXXX" in its folder. Failure throws nothing: created() is false.
    explicit StagedFile(const std::string& target);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // True when the temporary file was made (and not removed by a failed commit).
    bool created() const noexcept { return !tempPath_.empty(); }
    // The temporary file's descriptor, or -1 once closed or released.
    int descriptor() const noexcept { return fd_; }
    // A writer given descriptor() has taken it over and closes it itself
    // (EGifOpenFileHandle, fdopen). Returns the descriptor.
    int releaseDescriptor() noexcept;
    // Closes the descriptor if still held; false when the close reports that
    // written data was lost (a full disk).
    bool close() noexcept;
    // Closes (as close) and renames the temporary file over the target. False
    // when either fails; the temporary file is then removed and the target
    // left as it was.
    bool commit() noexcept;
    bool committed() const noexcept { return committed_; }

    const std::string& target() const noexcept { return target_; }
    // The temporary file's path; empty when it could not be made.
    const std::string& tempPath() const noexcept { return tempPath_; }

private:
    void discard() noexcept;

    std::string target_;
    std::string tempPath_;
    int fd_ = -1;
    bool committed_ = false;
};

} // namespace brushlight
