#pragma once
// LightTable: the light of one run, made before any stage changes the faces:
// each lit face's lightmap (its sample grid and combined light), packed into
// square atlas pages. The writers read from it where each face's lightmap
// sits; the pages are written beside the world as PNG files.
//
// Every lightmap sits in its page with a border of one sample copied from its
// edge, so a viewer's filtering at the rim never reads a neighbour. A corner's
// lightmap coordinate lands where the game samples the face: sample i of the
// grid is at texture coordinate s = 16 x (firstS + i), and its centre is the
// centre of the sample's texel in the page.
//
// An animated world adds layers: for each page and each style drawn as its
// own layer (see layeredLightStyles) a page of the same size that holds, at
// each such face's place, that style's share of the face's light at its
// normal level, and nothing elsewhere. The page itself keeps the face's whole
// static light; a viewer adds or subtracts the layer scaled by how far the
// style's level is from its static one.

#include "job/LightmapJoins.h"
#include "light/Lightmaps.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brushlight {

class BspFile;
class MessageLog;

// The largest side of a page, in texels.
inline constexpr std::int32_t kMaxLightPageSize = 2048;

// Whether a lightmap of width x height samples fits a page with its border.
bool lightmapFitsPage(std::int64_t width, std::int64_t height) noexcept;

struct LightPlacement {
    std::int32_t page = -1;
    std::int32_t x = 0; // the first sample's texel (inside the border)
    std::int32_t y = 0;
    LightmapExtent extent;
    // The style of the face drawn as its own layer (its first slot of a
    // layered style), or -1: all of its light is static.
    std::int32_t layerStyle = -1;
};

struct LightPage {
    std::int32_t size = 0;          // width and height in texels
    std::vector<std::uint8_t> rgb;  // size x size RGB texels, row 0 at the top
    std::string fileName;           // the PNG's name beside the world, once chosen
};

// One style's layer of one page: the samples of that style's slots at the
// places of the page's faces whose layerStyle it is, black elsewhere.
struct LightLayer {
    std::int32_t page = 0;
    std::int32_t style = 0;
    std::vector<std::uint8_t> rgb; // the page's size, row 0 at the top
    std::string fileName;          // the PNG's name beside the world, once chosen
};

// A rectangle to pack: its size with the border.
struct PackItem {
    std::int32_t width;
    std::int32_t height;
    std::int32_t page = -1; // results
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Packs the items into as few square pages of at most maxSize as a shelf
// packer (tallest first) manages, the last page as small as it goes; returns
// the pages' sizes. Items larger than a page are left with page -1.
std::vector<std::int32_t> packShelves(std::vector<PackItem>& items, std::int32_t maxSize = kMaxLightPageSize);

class LightTable final : public LightmapJoins {
public:
    // Reads the light of every face of the map into the table and packs it.
    // Each lit face gets face.lightmap, its index in placements(). A face
    // whose blocks do not fit the lump (or whose lightmap is larger than a
    // page) gets an error in the log and no light. brightness scales every
    // style's level (2 for the doubled, overbright light; samples clamp at 255).
    // With layered (indexed by style), each face's first slot of a layered
    // style is also written into that style's layer of its page.
    static LightTable build(BspFile& map, MessageLog& log, float brightness = 1.0f,
                            const std::array<bool, 256>* layered = nullptr);
    // build without the packing: the samples are read and kept until pack().
    static LightTable read(BspFile& map, MessageLog& log, float brightness = 1.0f,
                           const std::array<bool, 256>* layered = nullptr);

    // Before pack(): the lightmap `absorbed` belongs to the face of lightmap
    // `into` from now on (face optimisation merged the faces; both lie on one
    // sample lattice: one texinfo, one plane).
    void joinLightmaps(std::int32_t into, std::int32_t absorbed) override;
    // The view of face optimisation (see LightmapJoins).
    std::int32_t lightmapCount() const noexcept override { return litFaces(); }
    LightmapBounds lightmapBounds(std::int32_t lightmap) const override;
    std::int32_t lightmapLayerStyle(std::int32_t lightmap) const override { return placement(lightmap).layerStyle; }
    bool fitsPage(std::int64_t width, std::int64_t height) const noexcept override
    {
        return lightmapFitsPage(width, height);
    }
    // Packs the lightmaps into pages, once. Joined lightmaps become one
    // rectangle over the union of their extents, placed at the lightmap that
    // the others joined: each member's samples at their place in it (where
    // members overlap, the member read first, the lowest face, wins), the
    // samples no member covers copied from the nearest covered one (the
    // first reached, searching outwards from the covered ones in row order),
    // and the same for the layers. The absorbed lightmaps keep page -1.
    // pack() is place() and then fill().
    void pack();
    // The first half of the packing, once: the pages' sizes and every
    // lightmap's page and place, enough for fillRatio() and for reading
    // placements(), and the layers (page, style and name, once named). The
    // pages and layers stay without texels until fill().
    void place();
    // The second half, once (placing first when not done): the samples into
    // the pages and the layers. Safe to call from several threads at once:
    // each returns when the pages are filled, so a world's writer calls it
    // before reading their texels.
    void fill();
    // Placed (pages() and placements() final; texels perhaps not yet there).
    bool packed() const noexcept { return packed_; }

    const std::vector<LightPlacement>& placements() const noexcept { return placements_; }
    std::vector<LightPage>& pages() noexcept { return pages_; }
    const std::vector<LightPage>& pages() const noexcept { return pages_; }
    std::vector<LightLayer>& layers() noexcept { return layers_; }
    const std::vector<LightLayer>& layers() const noexcept { return layers_; }
    // The index in layers() of a page's layer of style, or -1.
    std::int32_t layerIndex(std::int32_t page, std::int32_t style) const noexcept;
    // The level (normal 1) at which style is in the pages, before brightness.
    float bakedLevel(std::int32_t style) const noexcept { return bakedLevels_[static_cast<std::uint8_t>(style)]; }
    // The lightmap of a face (face.lightmap >= 0).
    const LightPlacement& placement(std::int32_t lightmap) const { return placements_.at(lightmap); }

    // The lightmap coordinate (u, v) of map point p on a face with placement
    // `place` and texinfo axes s, t: the game's sample position in page
    // texels over the page size, v running up from the page's bottom row.
    void lightmapCoordinate(const LightPlacement& place, const float* s, const float* t, const Vec3& p,
                            float& u, float& v) const;

    // Texels covered by lightmaps with their borders over the pages' texels (0 without pages).
    double fillRatio() const noexcept;
    std::int32_t litFaces() const noexcept { return static_cast<std::int32_t>(placements_.size()); }
    bool lumpEmpty = true; // the map has no light at all

private:
    std::vector<LightPlacement> placements_;
    std::vector<LightPage> pages_;
    std::vector<LightLayer> layers_;
    std::array<float, 256> bakedLevels_{};
    std::int64_t usedTexels_ = 0;
    // Until pack(): the combined samples of every placement, one after the
    // other (placement l's from sampleAt_[l]), likewise its layer's samples
    // (layerAt_[l], kNoLayer without a layer), and the lightmap it joined
    // (itself when none).
    static constexpr std::size_t kNoLayer = SIZE_MAX;
    std::vector<std::uint8_t> samples_;
    std::vector<std::uint8_t> layerSamples_;
    std::vector<std::size_t> sampleAt_;
    std::vector<std::size_t> layerAt_;
    std::vector<std::int32_t> joinedTo_;
    // From place() to fill(): the joined groups, each led by the lightmap the
    // others joined, members in reading order (members_[groupStart_[l] ..]
    // for leader l), the members' extents as read, and for every page item
    // (in packing order) its lightmap.
    std::vector<std::int32_t> groupStart_;
    std::vector<std::int32_t> members_;
    std::vector<LightmapExtent> readExtents_;
    std::vector<std::int32_t> itemLightmaps_;
    bool packed_ = false;
    bool filled_ = false;                                            // under fillLock_
    std::unique_ptr<std::mutex> fillLock_ = std::make_unique<std::mutex>(); // a table moves

    // The lightmap that leads the group of joined lightmaps l belongs to
    // (halving the paths walked on the way).
    std::int32_t joinedRoot(std::int32_t l);

    // fill()'s work on the page items first to end (in packing order), with
    // buffers of the calling thread's own (see JoinedCells in the source).
    class JoinedCells;
    void fillItems(std::size_t first, std::size_t end, JoinedCells& cells, std::vector<std::uint8_t>& joined,
                   std::vector<std::uint8_t>& joinedLayer);
};

} // namespace brushlight
