/*
 * File helpers for tests, with TempDir tying a fresh folder to an object's lifetime. Failing to
 * create, write or open throws, while the existence check and the removal ignore file system
 * errors.
 */
#include "support/TempFiles.h"

#include "support/KeptWorlds.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace brushlight::test {

std::string makeTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "brushlight-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::runtime_error("cannot create a temporary folder from " + pattern);
    return buffer.data();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out errors still hidden by buffering; a failed open is caught here too.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool pathExists(const std::string& path)
{
    std::error_code error;
    // A link is not followed, so a dangling one counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

void removeTree(const std::string& path)
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

TempDir::TempDir() : path_(makeTempDir()) {}

TempDir::~TempDir()
{
    // Must come before the removal, while the folder's files still exist.
    keepWorlds(path_);
    removeTree(path_);
}

} // namespace brushlight::test
