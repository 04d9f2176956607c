/*
 * Manages one block with realloc and free, recording its capacity in bytes. A failed grow throws
 * before either field changes, so the old contents stay owned and usable.
 */
#include "base/GrowableArray.h"

#include "base/ErrorText.h"

#include <cstdlib>
#include <utility>

namespace brushlight {

void throwOutOfMemory() { throwError("Out of memory"); }

GrowableArray::~GrowableArray() { std::free(items_); }

GrowableArray::GrowableArray(GrowableArray&& other) noexcept
    : items_(std::exchange(other.items_, nullptr)), capacity_(std::exchange(other.capacity_, 0))
{
}

GrowableArray& GrowableArray::operator=(GrowableArray&& other) noexcept
{
    if (this != &other) {
        std::free(items_);
        items_ = std::exchange(other.items_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void GrowableArray::grow(std::uint32_t n)
{
    // Added in 64 bits so that overflow shows instead of wrapping: 0xFFFFFFF0 + 0x20 gives
    // 0x100000010, which throws.
    std::uint64_t wanted = std::uint64_t(capacity_) + n;
    if (wanted > 0xFFFFFFFFu)
        throwOutOfMemory();
    // A size of 0 could make realloc free the block and return null, which would look like a
    // failure.
    void* block = std::realloc(items_, wanted ? wanted : 1);
    if (!block)
        throwOutOfMemory();
    items_ = block;
    capacity_ = static_cast<std::uint32_t>(wanted);
}

void GrowableArray::shrinkTo(std::uint32_t bytesInUse)
{
    if (bytesInUse >= capacity_)
        return;
    if (bytesInUse == 0) {
        clear();
        return;
    }
    // When realloc fails the larger block is still valid, so it is simply kept.
    if (void* block = std::realloc(items_, bytesInUse)) {
        items_ = block;
        capacity_ = bytesInUse;
    }
}

void GrowableArray::clear()
{
    std::free(items_);
    items_ = nullptr;
    capacity_ = 0;
}

} // namespace brushlight
