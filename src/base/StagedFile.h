#pragma once
// StagedFile: a file written beside its target and put in the target's place
// only when complete. Until commit, the target is never opened, truncated or
// removed: a failed or cancelled write leaves a file the user already had byte
// for byte as it was, and a target that is a symbolic link is replaced by the
// finished file, not written through.
//
// Only a regular file (or nothing) is ever replaced. What else stands at the
// target depends on what the caller allows (Targets): a file the user named
// (the world) may be a character device or a FIFO, which is then opened and
// written into directly, as other tools do (`-o /dev/null`); what was written
// there cannot be taken back by a failed run. A file named by the input (a
// texture, a sound, a page) must be a regular file or absent. A folder, a
// socket or a block device is always refused; error() then holds a
// RefusedTarget (see ErrorText.h) that throwSystemError explains.
//
// The file is made without a name (O_TMPFILE) wherever the file system allows
// it, so a crash, a power cut or SIGKILL cannot leave it behind; commit links
// it straight to the target when there is none, else gives it a temporary
// name and renames that over the target at once. Where the file system
// refuses unnamed files it is a named "<target>.tmpXXXXXX" from the start.
// While it lives the file is locked (flock), so a later run can tell a staged
// file that a killed run left behind (removeStaleStagedFiles) from one that a
// live process is writing.
// Before the rename the data is flushed to the disk (fdatasync), so a crash
// or a power cut at any moment leaves the target the old file or the whole
// new one, never an empty or partial file. The rename itself is not waited
// for (the folder is not synced): a crash right after a commit may still
// show the old file. A replaced file's permission bits carry over to its
// successor (a new file gets 0666 less the umask).
//
// What is written with write() goes to the disk while the file is still
// being written: each whole kWritebackChunk is handed to the disk at once
// (sync_file_range, without waiting for it), so the sync before the rename
// finds little left to write. A sync that a group defers (see
// StagedFileGroup) hands the rest of the file to the disk the same way.
// The file that a commit replaces is let go on a thread of its own (one for
// the process, made at the first commit that replaces a file): the rename
// unlinks it, and freeing its blocks can wait for the disk (a file system
// that discards freed blocks at once), which the new file's durability does
// not need.
//
//   StagedFile out(path);
//   if (!out.created()) throwError("Can't create file '%s'", path.c_str());
//   ... write to out.descriptor() ...
//   if (!out.sync()) throwError(... disk full ...);
//   if (!out.commit()) throwError("Can't create file '%s'", path.c_str());
//
// Destroyed without a successful commit, it closes (and, when named, removes)
// the temporary file.

#include <cstddef>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

namespace brushlight {

// Writes all n bytes to fd, going on after short writes and interruptions;
// false when the file takes no more (disk full, size limit, error).
bool writeAll(int fd, const void* data, std::size_t n);

// True when fileName (a name in the target's folder) has the form of a
// temporary name a StagedFile for target gives its file.
bool isStagedFileName(const std::string& target, std::string_view fileName);

// True when fileName has the form of a temporary name of any StagedFile:
// a name, ".tmp" and six letters or digits (or just ".tmp" and the six for a
// name too long for the suffix).
bool isStagedFileName(std::string_view fileName);

// Removes from folder (not its subfolders) the temporary files that a
// StagedFile of an earlier run left behind when its process was killed:
// regular files of this user with a staged file's name (isStagedFileName)
// that no process holds locked. Returns their paths. A live run's files, and
// files of another form or owner, are left alone.
std::vector<std::string> removeStaleStagedFiles(const std::string& folder);

// For a forced stop: removes the named temporary files of this process's
// StagedFiles that are not committed (never another process's), and keeps
// every StagedFile of the process from being made or committed afterwards.
// Call it only right before the process ends.
void removeStagedFiles() noexcept;

// The same for a signal handler that ends the process right after it: false,
// with nothing done, while another thread holds the list of named files for
// a moment (a file gets its name or is renamed).
bool removeStagedFilesFromHandler() noexcept;

class StagedFileGroup;

class StagedFile {
public:
    // What may stand at the target besides a regular file or nothing.
    enum class Targets {
        regularFile,          // nothing else (a file named by the input)
        regularFileOrDevice,  // also a character device or a FIFO, written into
    };

    // Opens the file for target (see above). Failure throws nothing:
    // created() is false and error() tells why.
    explicit StagedFile(const std::string& target, Targets targets = Targets::regularFile);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // True when the file was made (and not discarded by a failed commit).
    bool created() const noexcept { return fd_ >= 0 || committed_; }
    // The file's descriptor, or -1 once committed or discarded.
    int descriptor() const noexcept { return fd_; }
    // The amount write() gathers before it hands the bytes to the disk.
    static constexpr std::size_t kWritebackChunk = 128 * 1024;
    // Writes all n bytes after those written so far, as writeAll does, and
    // starts the disk write of each kWritebackChunk that becomes whole
    // (see above); false when the file takes no more (errno tells why).
    bool write(const void* data, std::size_t n) noexcept;
    // A descriptor of its own for a writer that closes what it is given
    // (EGifOpenFileHandle, fdopen); -1 when none could be made.
    int writerDescriptor() noexcept;
    // Flushes what was written to the disk; false when it was lost (a full
    // disk). commit does it too; calling it first tells the two failures apart.
    bool sync() noexcept;
    // Syncs, carries the replaced file's permission bits over and puts the
    // file in the target's place. False when that fails; the temporary file
    // is then gone and the target left as it was.
    bool commit() noexcept;
    bool committed() const noexcept { return committed_; }

    // The errno of the last failure (0 for none): the system's reason.
    int error() const noexcept { return error_; }
    // True when the file has no name until its commit.
    bool unnamed() const noexcept { return unnamed_; }
    // True when the target is a character device or a FIFO written into
    // directly (commit only closes it).
    bool direct() const noexcept { return direct_; }

    const std::string& target() const noexcept { return target_; }
    // The temporary file's name while it has one (a file system without
    // unnamed files); empty otherwise.
    const std::string& tempPath() const noexcept { return tempPath_; }

    // For tests: false makes new StagedFiles of the process named ones, as on
    // a file system that refuses unnamed files.
    static void allowUnnamedFiles(bool allow) noexcept;

private:
    friend class StagedFileGroup;
    struct TakeOver {};
    // Takes other's file over (other is left committed, holding nothing).
    StagedFile(TakeOver, StagedFile& other) noexcept;

    // commit, handing the replaced file's descriptor (see above) to the
    // caller in replaced (-1: none).
    bool commit(int& replaced) noexcept;
    void discard() noexcept;
    bool fail() noexcept;
    void openDirect(mode_t kind) noexcept;
    bool linkFile(const std::string& self, const std::string& path) noexcept;
    void finishCommit() noexcept;
    void startWriteback() noexcept;

    std::string target_;
    std::string tempPath_;
    int fd_ = -1;
    int error_ = 0;
    off_t written_ = 0;        // bytes passed to write()
    off_t writebackStart_ = 0; // where the bytes not yet handed to the disk start
    bool unnamed_ = false;
    bool direct_ = false;
    bool synced_ = false;
    bool committed_ = false;
    StagedFileGroup* group_ = nullptr; // the group in effect where the file was made
    int owner_ = 0;
};

// The deferred commits of a batch: while a thread has a group in effect
// (Scope), the StagedFiles it makes neither sync nor take their target's
// place when committed. The group takes each one over as it is, complete but
// still unnamed (or under its temporary name), and locked; flush then syncs
// each file system they are on once (syncfs), puts every file in its
// target's place and syncs each folder once. Nothing is renamed before the
// sync, so a crash or a power cut at any moment leaves each target the old
// file or the whole new one, and a batch pays for one sync instead of one per
// file. A file system whose sync fails has its files synced one by one, and
// a file that then fails is discarded (its target stays as it was).
//
// The group flushes on its own when `limit` files wait (each holds a
// descriptor), and when destroyed.
class StagedFileGroup {
public:
    struct Failure {
        std::string target;
        int error; // the system's reason
        int owner; // the Scope's owner the file was made under
    };

    explicit StagedFileGroup(std::size_t limit = 256) : limit_(limit) {}
    ~StagedFileGroup();
    StagedFileGroup(const StagedFileGroup&) = delete;
    StagedFileGroup& operator=(const StagedFileGroup&) = delete;

    // Commits every waiting file; returns the failures since the last call.
    std::vector<Failure> flush();

    // The group in effect on a thread (none: null) and its Scope's owner.
    struct InEffect {
        StagedFileGroup* group = nullptr;
        int owner = 0;
    };
    // This thread's: a thread that writes part of the same work puts it in
    // effect on itself with a Scope, so its files are committed with the rest.
    static InEffect inEffect() noexcept;

    // Puts the group in effect for the StagedFiles this thread makes while
    // it lives; owner tells their failures apart (a batch's map number).
    class Scope {
    public:
        Scope(StagedFileGroup& group, int owner) noexcept;
        // What another thread has in effect (nothing when it had no group).
        explicit Scope(const InEffect& other) noexcept;
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        StagedFileGroup* previous_;
        int previousOwner_;
    };

private:
    friend class StagedFile;
    void adopt(StagedFile& file);
    void flushLocked();

    std::size_t limit_;
    std::mutex lock_;
    std::vector<std::unique_ptr<StagedFile>> waiting_;
    std::vector<Failure> failures_;
};

} // namespace brushlight
