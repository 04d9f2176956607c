#pragma once
// The fully baked light of the glTF file (--glb-baked): every lit, opaque
// face's wall texture multiplied by its lightmap into new atlas pages, so a
// reader that knows nothing of lightmaps shows the map as the game lights it
// with one base colour texture and no second coordinate set.
//
// Each face's block is its lightmap's sample grid at K texels per sample (K
// one of 8, 4, 2, 1: the largest whose blocks all fit a page and whose pages
// add up to at most two full pages' texels, so the file stays bounded; K 1
// always fits, as the lightmap atlas does). A texel is the light at its
// centre (bilinear between the face's samples) times the mean of a grid of up
// to 4 x 4 wall-texture texels over its footprint (16 / K texture units a
// side); a face without a readable wall texture gets the light alone. Every
// block has a one-texel border copied from its edge; the blocks are packed
// into square pages of at most 2048 texels (packShelves).

#include "light/LightTable.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace brushlight {

class MapModel;
struct RgbImage;

struct BakedPlacement {
    std::int32_t page = -1; // -1: not baked
    std::int32_t x = 0;     // the block's first texel (inside its border)
    std::int32_t y = 0;
};

class BakedLight {
public:
    // The wall texture of a texture name, or null when there is none.
    using TextureSource = std::function<const RgbImage*(const char* texture)>;

    // Bakes every face of the map that has a lightmap in `light` and an
    // opaque surface (no warp, no translucency).
    static BakedLight build(const MapModel& map, const LightTable& light, const TextureSource& textures);

    std::int32_t texelsPerSample() const noexcept { return scale_; }
    const std::vector<LightPage>& pages() const noexcept { return pages_; }
    // The block of a face's lightmap (face.lightmap >= 0).
    const BakedPlacement& placement(std::int32_t lightmap) const { return placements_.at(lightmap); }

    // The coordinate (u, v) in glTF's orientation (v running down the page)
    // of map point p on a face with lightmap placement `light` and baked
    // block `baked`, texinfo axes s and t.
    void coordinate(const BakedPlacement& baked, const LightPlacement& light, const float* s, const float* t,
                    const Vec3& p, float& u, float& v) const;

private:
    std::int32_t scale_ = 1;
    std::vector<LightPage> pages_;
    std::vector<BakedPlacement> placements_; // by lightmap index
};

} // namespace brushlight
