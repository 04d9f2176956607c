#pragma once
// LightmapJoins: what face optimisation sees of the map's light, and tells
// it. The optimiser's floor lies below the light's, so the light table is
// known to it only through this view: per lightmap its rectangle on its
// texinfo's sample lattice and the style it draws as a layer, and the joins
// of the lightmaps of the faces it merges.

#include <cstdint>

namespace brushlight {

// A lightmap's samples on its lattice: [s0, s1) x [t0, t1), in samples.
struct LightmapBounds {
    std::int64_t s0 = 0;
    std::int64_t t0 = 0;
    std::int64_t s1 = 0;
    std::int64_t t1 = 0;
};

class LightmapJoins {
public:
    virtual ~LightmapJoins() = default;
    // The lightmaps there are (face.lightmap below this count).
    virtual std::int32_t lightmapCount() const noexcept = 0;
    virtual LightmapBounds lightmapBounds(std::int32_t lightmap) const = 0;
    // The style the lightmap draws as a layer of its own, or -1.
    virtual std::int32_t lightmapLayerStyle(std::int32_t lightmap) const = 0;
    // Whether a lightmap of width x height samples fits a page with its border.
    virtual bool fitsPage(std::int64_t width, std::int64_t height) const noexcept = 0;
    // From now on the lightmap `absorbed` belongs to the face of lightmap `into`.
    virtual void joinLightmaps(std::int32_t into, std::int32_t absorbed) = 0;
};

} // namespace brushlight
