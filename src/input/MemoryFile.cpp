/*
 * Serves reads and seeks from a string held in memory, with one position that both move. A seek
 * may land past the last byte; the next read then gives 0 bytes.
 */
#include "input/MemoryFile.h"

#include "base/ErrorText.h"

#include <algorithm>
#include <cstring>

namespace brushlight {

MemoryFile::MemoryFile(std::string name, std::string bytes) : InputFile(std::move(name)), bytes_(std::move(bytes))
{
    if (bytes_.size() > INT32_MAX)
        throwError("Can't open file '%s'", this->name().c_str());
}

std::int32_t MemoryFile::read(void* buffer, std::int32_t count)
{
    if (count < 0)
        return -1;
    // With 10 bytes and position 12 the difference is -2, which max turns into a read of 0.
    const std::int32_t n = std::max(0, std::min(count, size() - position_));
    if (n > 0)
        std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int32_t MemoryFile::seek(std::int32_t offset, int origin)
{
    std::int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : origin == 2 ? size() : -1;
    if (base < 0)
        return -1;
    // Added in 64 bits, so a large offset cannot wrap before the range check.
    const std::int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX)
        return -1;
    position_ = static_cast<std::int32_t>(target);
    return position_;
}

std::int32_t MemoryFile::size() { return static_cast<std::int32_t>(bytes_.size()); }

} // namespace brushlight
