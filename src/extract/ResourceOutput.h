#pragma once
// ResourceOutput: the file a conversion writes one resource to. A failed
// conversion removes the file only when it created it: a file that was there
// before (overwritten at the user's request, or something that is not a
// regular file at all) is never deleted by a failure.

#include <string>

namespace brushlight {

class ResourceOutput {
public:
    // Creates the file, or truncates an existing one. Throws "Can't create
    // file '%s'." with the path.
    explicit ResourceOutput(const std::string& path);
    // Closes the file if it is still held; removes it unless it was kept and
    // this object created it.
    ~ResourceOutput();
    ResourceOutput(const ResourceOutput&) = delete;
    ResourceOutput& operator=(const ResourceOutput&) = delete;

    int descriptor() const noexcept { return fd_; }
    // The writer given descriptor() has taken it over and closes it itself.
    void releaseDescriptor() noexcept { fd_ = -1; }
    // The file is complete: it stays.
    void keep() noexcept { kept_ = true; }

    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    bool created_ = false;
    bool kept_ = false;
};

} // namespace brushlight
