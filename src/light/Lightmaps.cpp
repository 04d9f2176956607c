/*
 * Turns a face's corners and texture axes into a sample grid, and the style blocks laid out on
 * that grid into one RGB block. faceHasLight comes first for a face, as lightmapExtent and
 * combineStyles look up its texinfo and styles without checking them. The grid's size is also the
 * distance between two blocks, so extent and blocks passed to combineStyles must belong to the
 * same face.
 */
#include "light/Lightmaps.h"

#include "input/BspFile.h"
#include "input/Entity.h"
#include "input/FaceGeometry.h"
#include "light/LightStyles.h"

#include <algorithm>
#include <cmath>

namespace brushlight {

float lightAxisCoordinate(const float* axis, const Vec3& p)
{
    // Each product and sum rounded to single precision, left to right.
    float sum = p[0] * axis[0];
    sum = sum + p[1] * axis[1];
    sum = sum + p[2] * axis[2];
    return sum + axis[3];
}

bool faceHasLight(const BspFile& map, const BspFace& face)
{
    // The texinfo index is checked here because the return below looks it up.
    if (face.lightofs < 0 || face.numedges < 3 || face.texinfo < 0 || face.texinfo >= map.texinfo.count())
        return false;
    return (map.texinfo[face.texinfo].flags & (kSurfSky | kSurfNoDraw | kSurfWarp)) == 0
        && face.styles[0] != kNoLightStyle;
}

LightmapExtent lightmapExtent(const BspFile& map, const BspFace& face)
{
    const BspTexinfo& texinfo = map.texinfo[face.texinfo];
    float mins[2] = {0, 0}, maxs[2] = {0, 0};
    for (std::int32_t c = 0; c < face.numedges; ++c) {
        const Vec3& p = map.vertexes[cornerVertex(map, face, c)];
        for (int a = 0; a < 2; ++a) {
            const float value = lightAxisCoordinate(texinfo.vecs[a], p);
            mins[a] = c == 0 ? value : std::min(mins[a], value);
            maxs[a] = c == 0 ? value : std::max(maxs[a], value);
        }
    }
    LightmapExtent extent;
    std::int64_t first[2], count[2];
    for (int a = 0; a < 2; ++a) {
        // For s from -20 to 40 this gives floor(-1.25) = -2 and ceil(2.5) = 3, so six samples
        // starting at -2. The range test below is written as a negation so that a NaN bound fails
        // it too.
        const double lo = std::floor(mins[a] / kLightSampleSpacing);
        const double hi = std::ceil(maxs[a] / kLightSampleSpacing);
        // A hostile texinfo may put a face anywhere; such a face gets an
        // extent the lump can never hold.
        if (!(lo >= INT32_MIN / 2 && hi <= INT32_MAX / 2 && hi >= lo))
            return {0, 0, 0, 0};
        first[a] = static_cast<std::int64_t>(lo);
        count[a] = static_cast<std::int64_t>(hi - lo) + 1;
    }
    // With at most 2^20 samples a side, width x height x 3 stays within 3 x 2^40, which a 64-bit
    // size holds.
    const std::int64_t kMaxSide = 1 << 20;
    extent.firstS = static_cast<std::int32_t>(first[0]);
    extent.firstT = static_cast<std::int32_t>(first[1]);
    extent.width = static_cast<std::int32_t>(std::min(count[0], kMaxSide));
    extent.height = static_cast<std::int32_t>(std::min(count[1], kMaxSide));
    return extent;
}

int lightStyleCount(const BspFace& face)
{
    // Slots after the first 255 are ignored even when they name a style: {0, 32, 255, 5} counts 2.
    int n = 0;
    while (n < kMaxLightStyles && face.styles[n] != kNoLightStyle)
        ++n;
    return n;
}

std::array<float, 256> staticStyleLevels(const BspFile& map)
{
    std::array<float, 256> levels;
    levels.fill(1.0f); // 'm', the normal level of every pattern
    for (const Entity* light = map.findEntity("light"); light; light = map.findEntity("light", light)) {
        std::int32_t style = 0, spawnflags = 0;
        if (!light->getInt("style", style) || style < kFirstSwitchedStyle || style > kLastSwitchedStyle)
            continue;
        light->getInt("spawnflags", spawnflags);
        // When several lights share a style, the last one found decides its level.
        levels[style] = (spawnflags & kLightStartOff) ? 0.0f : 1.0f;
    }
    return levels;
}

void combineStyles(const std::uint8_t* blocks, const LightmapExtent& extent, const BspFace& face,
                   const std::array<float, 256>& levels, std::uint8_t* out)
{
    const std::size_t size = static_cast<std::size_t>(extent.width) * extent.height * 3;
    const int styles = lightStyleCount(face);
    // One style at level 1 would sum to the very same bytes, so the block is copied as it is.
    if (styles == 1 && levels[face.styles[0]] == 1.0f) {
        std::copy(blocks, blocks + size, out);
        return;
    }
    // The slots' levels and blocks, the dark ones left out (they add nothing).
    float slotLevels[kMaxLightStyles];
    const std::uint8_t* slotBlocks[kMaxLightStyles];
    int used = 0;
    for (int k = 0; k < styles; ++k)
        if (const float level = levels[face.styles[k]]; level != 0.0f) {
            slotLevels[used] = level;
            slotBlocks[used++] = blocks + k * size;
        }
    // Each sample's sum in slot order, as single-precision additions from 0.
    for (std::size_t i = 0; i < size; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < used; ++k)
            sum += slotLevels[k] * slotBlocks[k][i];
        // Rounded to nearest, then clamped: 200 and 61 at levels 1 and 0.5 give 230.5 and so 231,
        // while 200 and 100 at level 1 give 255. With every slot dark the sum stays 0 and the face
        // is written black.
        out[i] = static_cast<std::uint8_t>(std::min(255.0f, std::floor(sum + 0.5f)));
    }
}

void combineStyles(const std::uint8_t* blocks, const LightmapExtent& extent, const BspFace& face,
                   const std::array<float, 256>& levels, std::vector<std::uint8_t>& out)
{
    out.resize(static_cast<std::size_t>(extent.width) * extent.height * 3);
    combineStyles(blocks, extent, face, levels, out.data());
}

} // namespace brushlight
