#pragma once
// Small file helpers for tests, fuzzers and fixture builders.
//
//   brushlight::test::TempDir dir;                    // fresh folder, removed with its contents
//   writeFile(dir.file("a.pak"), buildPak({...}));    // bytes to disk
//   EXPECT_EQ(readFile(dir.file("out.wav")), "RIFF..."); // bytes back
//
// Every helper throws std::runtime_error when the file system refuses.

#include <string>

namespace brushlight::test {

// Creates a new empty folder under the system's temporary folder and returns its path.
std::string makeTempDir();

// Writes bytes to path, creating or truncating the file.
void writeFile(const std::string& path, const std::string& bytes);

// The whole content of the file at path.
std::string readFile(const std::string& path);

// True when something (a file or a folder) exists at path.
bool pathExists(const std::string& path);

// Removes path and everything below it; a missing path is not an error.
void removeTree(const std::string& path);

// A temporary folder for one test: made by the constructor (makeTempDir),
// removed with everything in it by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const noexcept { return path_; }
    // path() + "/" + name.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace brushlight::test
