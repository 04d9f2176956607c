#pragma once
// InputFile: the byte source of every reader. A map or a resource may be a file
// on disk or a member of a PACK archive; readers only read, seek and ask the
// size. read and seek never throw: they report -1 and the reader turns a short
// or failed read into its own message.

#include <cstdint>
#include <string>

namespace brushlight {

class InputFile {
public:
    virtual ~InputFile() = default;

    // Reads up to count bytes at the current position; returns the bytes read
    // (0 at the end) or -1 on failure.
    virtual std::int32_t read(void* buffer, std::int32_t count) = 0;
    // Origin 0 = from the start, 1 = from the current position, 2 = from the end.
    // Returns the new position or -1 (the position is then unchanged).
    virtual std::int32_t seek(std::int32_t offset, int origin) = 0;
    virtual std::int32_t size() = 0;

    // The path or member name the file was opened with, quoted by readers in their messages.
    const std::string& name() const noexcept { return name_; }

protected:
    explicit InputFile(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

// A file on disk, opened read-only. Construction throws "Can't open file '%s'".
class DiskFile final : public InputFile {
public:
    explicit DiskFile(const std::string& path);
    ~DiskFile() override;
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    std::int32_t read(void* buffer, std::int32_t count) override;
    std::int32_t seek(std::int32_t offset, int origin) override;
    std::int32_t size() override;

private:
    int fd_ = -1;
    std::int64_t position_ = 0;
};

} // namespace brushlight
