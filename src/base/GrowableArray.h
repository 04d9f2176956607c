#pragma once
// GrowableArray: the heap block behind every variable-length table. Its capacity
// is counted in bytes and grows by the requested amount, so a reservation on a
// smaller block adds the whole request to the old capacity and a series of
// single appends reallocates only logarithmically often. Its one failure is
// "Out of memory".
//
// Table<T> keeps the element count beside the block, for plain-data elements.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace brushlight {

class GrowableArray {
public:
    GrowableArray() = default;
    ~GrowableArray();
    GrowableArray(const GrowableArray&) = delete;
    GrowableArray& operator=(const GrowableArray&) = delete;
    GrowableArray(GrowableArray&& other) noexcept;
    GrowableArray& operator=(GrowableArray&& other) noexcept;

    // Reallocates to capacity + n bytes, keeping the contents; "Out of memory" on failure.
    void grow(std::uint32_t n);
    // Grows by n when the capacity is below n.
    void reserve(std::uint32_t n) { if (capacity_ < n) grow(n); }
    // Shrinks the block to the bytes in use (0 frees it).
    void shrinkTo(std::uint32_t bytesInUse);
    void clear();

    void* items() noexcept { return items_; }
    const void* items() const noexcept { return items_; }
    std::uint32_t capacity() const noexcept { return capacity_; }

private:
    void* items_ = nullptr;
    std::uint32_t capacity_ = 0;
};

template <typename T>
class Table {
    static_assert(std::is_trivially_copyable_v<T>, "Table elements are plain data");

public:
    Table() = default;
    // A moved-from table is empty: its count goes with the block.
    Table(Table&& other) noexcept : block_(std::move(other.block_)), count_(other.count_) { other.count_ = 0; }
    Table& operator=(Table&& other) noexcept
    {
        if (this != &other) {
            block_ = std::move(other.block_);
            count_ = other.count_;
            other.count_ = 0;
        }
        return *this;
    }

    std::int32_t count() const noexcept { return count_; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(count_); }
    bool empty() const noexcept { return count_ == 0; }
    T* data() noexcept { return static_cast<T*>(block_.items()); }
    const T* data() const noexcept { return static_cast<const T*>(block_.items()); }
    T& operator[](std::int32_t i) noexcept { return data()[i]; }
    const T& operator[](std::int32_t i) const noexcept { return data()[i]; }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + count_; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + count_; }
    std::uint32_t capacityBytes() const noexcept { return block_.capacity(); }

    // Appends one element: reserve((count + 1) * size), store, count + 1.
    T& append(const T& value)
    {
        const T copy = value; // value may lie in this table's block, which may move
        block_.reserve(bytesFor(count_ + 1));
        T* slot = data() + count_;
        std::memcpy(static_cast<void*>(slot), &copy, sizeof(T));
        ++count_;
        return *slot;
    }
    // Makes room for n elements at once (a table whose size is known) and sets
    // the count to n; the elements are zeroed.
    T* resize(std::int32_t n)
    {
        block_.reserve(bytesFor(n));
        if (n > count_)
            std::memset(static_cast<void*>(data() + count_), 0, (n - count_) * sizeof(T));
        count_ = n;
        return data();
    }
    void truncate(std::int32_t n) noexcept { if (n < count_) count_ = n < 0 ? 0 : n; }
    void shrinkToFit() { block_.shrinkTo(bytesFor(count_)); }
    void clear() { block_.clear(); count_ = 0; }

private:
    static std::uint32_t bytesFor(std::int64_t n);
    GrowableArray block_;
    std::int32_t count_ = 0;
};

// Throws "Out of memory" for a table size that does not fit the 32-bit capacity.
[[noreturn]] void throwOutOfMemory();

template <typename T>
std::uint32_t Table<T>::bytesFor(std::int64_t n)
{
    if (n < 0 || static_cast<std::uint64_t>(n) * sizeof(T) > 0x7FFFFFFFu)
        throwOutOfMemory();
    return static_cast<std::uint32_t>(n * sizeof(T));
}

} // namespace brushlight
