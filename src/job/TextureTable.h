#pragma once
// TextureTable: what the writers know of each texture of the map's texture
// table (same order, same indexes): its name and its size slot. A stage before
// writing resolves the textures the world uses, once; the writers and the
// extraction stage only read it.

#include <cstdint>
#include <string>
#include <vector>

namespace brushlight {

// Slot values besides a real size: not looked up (no written face uses the
// texture), and looked up but not found or not readable.
inline constexpr std::uint32_t kTextureSizeUnknown = 0;
inline constexpr std::uint32_t kTextureMissing = 0xFFFFFFFFu;

// A slot that holds a size: (height << 16) | (width & 0xFFFF) from the WAL header.
inline std::uint32_t textureSlot(std::uint32_t width, std::uint32_t height) { return (height << 16) | (width & 0xFFFFu); }
inline std::uint32_t textureWidth(std::uint32_t slot) { return slot & 0xFFFFu; }
inline std::uint32_t textureHeight(std::uint32_t slot) { return slot >> 16; }
inline bool holdsSize(std::uint32_t slot) { return slot != kTextureSizeUnknown && slot != kTextureMissing; }

struct TextureRecord {
    std::string name;                        // as the map's texture table spells it
    std::uint32_t slot = kTextureSizeUnknown;
};

class TextureTable {
public:
    // One record per name, every slot unknown.
    template <typename Names>
    void reset(const Names& names)
    {
        records_.clear();
        records_.reserve(static_cast<std::size_t>(names.count()));
        for (const char* name : names)
            records_.push_back(TextureRecord{name ? name : "", kTextureSizeUnknown});
    }
    void clear() noexcept { records_.clear(); }

    std::int32_t count() const noexcept { return static_cast<std::int32_t>(records_.size()); }
    bool empty() const noexcept { return records_.empty(); }
    bool holds(std::int32_t index) const noexcept { return index >= 0 && index < count(); }
    const TextureRecord& operator[](std::int32_t index) const { return records_[static_cast<std::size_t>(index)]; }
    // The slot of a texture; kTextureMissing for an index outside the table.
    std::uint32_t slot(std::int32_t index) const noexcept { return holds(index) ? (*this)[index].slot : kTextureMissing; }
    void setSlot(std::int32_t index, std::uint32_t slot)
    {
        if (holds(index))
            records_[static_cast<std::size_t>(index)].slot = slot;
    }

private:
    std::vector<TextureRecord> records_;
};

} // namespace brushlight
