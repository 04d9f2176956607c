#pragma once
// BspFile: a Quake II map (BSP "IBSP" version 38) loaded from an InputFile into
// one table per lump, only the lumps a caller selects. Every index that later
// stages follow is checked at load against the lumps that were loaded, so the
// tables can be walked by index without further checks. After loading the
// visibility lump is decompressed into a symmetric cluster-to-cluster matrix.
//
// Tables are read directly by index; face optimisation and visibility
// clustering change faces, surfedges and the visibility matrix in place.

#include "base/GrowableArray.h"
#include "input/BspTypes.h"
#include "input/EntityList.h"

#include <cstdint>
#include <vector>

namespace brushlight {

class InputFile;

// Lump masks: bit n selects lump n.
// Conversion with visibility optimisation, and a .bsp opened from disk.
inline constexpr std::uint32_t kBspMaskFull = 0x3B7D;
// Conversion without visibility optimisation, and the map information of an archive member.
inline constexpr std::uint32_t kBspMaskGeometry = 0x3865;
// The lighting lump, added to a conversion's mask when the map's light is written.
inline constexpr std::uint32_t kBspMaskLighting = 1u << kLumpLighting;
// The entity text only: map titles for the map list.
inline constexpr std::uint32_t kBspMaskEntities = 0x0001;

class BspFile {
public:
    // Loads the lumps selected by lumpMask. Throws "File '%s' is not a valid BSP
    // file" for a bad header, "Illegal BSP file '%s'" for a lump that cannot be
    // read or an index that leaves its table, the entity parser's messages and
    // "Out of memory".
    BspFile(InputFile& file, std::uint32_t lumpMask);
    BspFile(const BspFile&) = delete;
    BspFile& operator=(const BspFile&) = delete;

    // The lumps loaded (and checked): the mask given.
    std::uint32_t lumpMask = 0;
    Table<BspModel> models;
    Table<Vec3> vertexes;
    Table<BspEdge> edges;
    Table<std::int32_t> surfedges;
    Table<EdgeRange> freeEdgeRanges; // free stretches of surfedges, empty after loading
    std::int32_t freeEdgeThreshold = 16; // count at which a give-back compacts
    // No free range is longer (ranges come only through giveBackFreeEdges), so
    // a longer take fails without a scan. A take that finds no range makes it
    // the longest length again (with block bounds, the longest bound), shorter
    // than that take.
    std::int32_t freeEdgeLongest = 0;
    // A long list (kFreeEdgeBlocksFrom ranges or more at a compaction) has,
    // until the next compaction, per block of kFreeEdgeBlock ranges in list
    // order (the last one may hold fewer), a length no range of the block
    // exceeds: a take skips the blocks whose bound is shorter than it and
    // makes the bound exact for a block in which it finds no range, so that a
    // take costs about the blocks plus one block's ranges instead of every
    // range before its own. A compaction makes every bound exact. Empty for a
    // short list, where a plain scan costs less. Whoever empties or fills the
    // list otherwise empties it too (clearFreeEdges does all).
    static constexpr std::int32_t kFreeEdgeBlock = 32;
    static constexpr std::int32_t kFreeEdgeBlocksFrom = 1024;
    std::vector<std::int32_t> freeEdgeBlockLongest;
    // The leading ranges the last compaction left apart (non-empty, in start
    // order, none reaching the next one's start); takes keep them so (a start
    // moves up only within its range). 0 when unknown: whoever empties or
    // fills the table otherwise sets it to 0.
    std::int32_t freeEdgeApartRun = 0;
    Table<BspFace> faces;
    Table<BspTexinfo> texinfo;
    Table<BspNode> nodes;
    Table<BspLeaf> leafs;
    Table<std::uint16_t> leaffaces;
    // The visibility matrix: clusterCount rows of pvsRowSize() bytes; bit (k mod 8)
    // of byte k / 8 of row i is set when cluster k is visible from cluster i.
    Table<std::uint8_t> pvs;
    std::int32_t clusterCount = 0;
    // Lump 7 as read: the faces' light samples (RGB bytes), reached through
    // each face's lightofs; unchecked, as every face's block is checked by
    // whoever reads it.
    Table<std::uint8_t> lighting;
    // Lump 0 as read; one NUL follows the last byte (not counted).
    Table<char> entityText;

    // The parsed entities (empty when the entity lump was not loaded or is empty).
    const EntityList& entities() const noexcept { return entities_; }
    const Entity* findEntity(const char* classname, const Entity* after = nullptr) const noexcept
    {
        return entities_.findEntity(classname, after);
    }
    const Entity* findEntityByPrefix(const char* prefix, const Entity* after = nullptr) const noexcept
    {
        return entities_.findEntityByPrefix(prefix, after);
    }
    std::int32_t countEntities(const char* classname, const char* missingKey = nullptr) const noexcept
    {
        return entities_.countEntities(classname, missingKey);
    }
    std::int32_t countEntitiesByPrefix(const char* prefix) const noexcept
    {
        return entities_.countEntitiesByPrefix(prefix);
    }
    const char* mapTitle() const noexcept { return entities_.mapTitle(); }

    std::int32_t pvsRowSize() const noexcept { return (clusterCount + 7) / 8; }
    std::uint8_t* pvsRow(std::int32_t cluster) noexcept { return pvs.data() + cluster * pvsRowSize(); }
    const std::uint8_t* pvsRow(std::int32_t cluster) const noexcept { return pvs.data() + cluster * pvsRowSize(); }
    bool clusterVisible(std::int32_t from, std::int32_t to) const noexcept
    {
        return (pvsRow(from)[to >> 3] >> (to & 7)) & 1;
    }
    // Replaces the matrix (clusterCount rows in the row format above).
    void replaceVisibility(Table<std::uint8_t>&& matrix, std::int32_t newClusterCount);

    // Free surfedge ranges. takeFreeEdges: first fit; returns the first slot of
    // n slots taken, or -1 when no range is long enough.
    std::int32_t takeFreeEdges(std::int32_t n);
    // Appends a range; compacts when the count had reached the threshold.
    void giveBackFreeEdges(std::int32_t start, std::int32_t length);
    // Sorts by start, merges touching ranges, threshold = count + 16.
    void compactFreeEdges();
    // No free ranges any more (the surfedges are final).
    void clearFreeEdges();

private:
    EntityList entities_;

    // Every block bound made the longest length of its block.
    void boundFreeEdgeBlocks();

    void checkIndexes(std::uint32_t lumpMask, const char* name) const;
    void decompressVisibility(const Table<std::uint8_t>& lump, const char* name);
};

} // namespace brushlight
