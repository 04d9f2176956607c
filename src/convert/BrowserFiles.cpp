/*
 * Finds the installed X_ITE folder and copies its tree into an output folder. A folder counts as
 * an installation when x_ite.min.js is a regular file in it. Copying lists the whole source first,
 * then skips files whose size already matches and writes the others through staged files, so a
 * target is replaced by a finished copy.
 */
#include "convert/BrowserFiles.h"

#include "base/ErrorText.h"
#include "base/StagedFile.h"
#include "job/MessageLog.h"
#include "job/StaleStagedFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace brushlight {

namespace {

bool holdsBrowser(const fs::path& folder)
{
    std::error_code error;
    return fs::is_regular_file(folder / "x_ite.min.js", error);
}

fs::path programFolder()
{
    // The link names the running program whatever the working directory or PATH; if it cannot be
    // read, the result is empty.
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program.parent_path();
}

// Copies one file through a staged file beside the target.
void copyFile(const fs::path& from, const fs::path& to)
{
    // A plain descriptor with no owner, so each way out below has to close it before it throws.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throwError("Can't open file '%s'", from.c_str());
    StagedFile out(to.string());
    if (!out.created()) {
        ::close(in);
        throwSystemError(out.error(), "Can't create file '%s'", to.c_str());
    }
    char buffer[1 << 16];
    for (;;) {
        // A file of 150000 bytes typically arrives as 65536, 65536 and 18928 bytes, then 0 for the
        // end.
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 || !writeAll(out.descriptor(), buffer, static_cast<std::size_t>(n))) {
            ::close(in);
            if (n < 0)
                throwError("Can't read file '%s'", from.c_str());
            throwError("Can't write file %s. Disk full.", to.c_str());
        }
    }
    ::close(in);
    if (!out.commit())
        throwError("Can't write file %s. Disk full.", to.c_str());
}

} // namespace

std::string findBrowserFiles()
{
    // A non-empty variable is final: if its folder lacks the script, the installed places are not
    // tried. An empty one counts as unset.
    if (const char* dir = std::getenv("BRUSHLIGHT_X_ITE_DIR"); dir && *dir)
        return holdsBrowser(dir) ? fs::path(dir).string() : std::string();
    const fs::path program = programFolder();
    if (program.empty())
        return {};
    // For /usr/bin/prog this tries /usr/share/brushlight/x_ite, then
    // /usr/bin/share/brushlight/x_ite.
    for (const fs::path& candidate : {program.parent_path() / "share/brushlight/x_ite", program / "share/brushlight/x_ite"})
        if (holdsBrowser(candidate))
            return candidate.lexically_normal().string();
    return {};
}

void copyBrowserFiles(const std::string& source, const std::string& outputFolder, MessageLog& log)
{
    const fs::path root(source);
    const fs::path target = fs::path(outputFolder) / kBrowserFolder;
    std::error_code error;
    // Listed in full before any copy, so files created in the target cannot turn up in the walk.
    std::vector<fs::path> files;
    // Links are not followed out of the installed tree.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error))
            files.push_back(fs::relative(it->path(), root));
    if (error || files.empty())
        throwError("Can't read the X_ITE files in '%s'", source.c_str());

    int copied = 0;
    std::set<std::string> swept;
    for (const fs::path& file : files) {
        const fs::path from = root / file;
        const fs::path to = target / file;
        removeStaleStagedFilesOnce(swept, to.parent_path().string(), log);
        // A failed file_size returns the largest value, so two failures would look like equal
        // sizes; the error code rules that out. A target that does not exist yet is simply copied.
        std::error_code sizeError;
        if (fs::is_regular_file(to, sizeError) && fs::file_size(to, sizeError) == fs::file_size(from, sizeError)
            && !sizeError)
            continue;
        fs::create_directories(to.parent_path(), error);
        if (error)
            throwError("Can't create directory '%s'", to.parent_path().c_str());
        copyFile(from, to);
        ++copied;
    }
    if (copied > 0)
        log.beginEntry(kInfo)
            .appendText("Copied ")
            .appendInt(copied)
            .appendText(" X_ITE files to '")
            .appendText(target.string())
            .appendText("'.");
}

} // namespace brushlight
