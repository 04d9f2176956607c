#pragma once
// The light a map's compiler baked into the lighting lump, face by face, as the
// game reads it: a face's lightmap covers the face's texture-space bounds in
// samples 16 texture units apart, one block of RGB samples per style slot it
// uses, each block at the face's own offset (no layout between blocks is
// assumed: blocks may overlap or be padded).

#include "input/BspTypes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace brushlight {

class BspFile;

// Texture units between two samples of a lightmap.
inline constexpr int kLightSampleSpacing = 16;
// Style slots of a face; the value 255 ends the list.
inline constexpr int kMaxLightStyles = 4;
inline constexpr std::uint8_t kNoLightStyle = 255;

// The sample grid of a face: the first sample's place in samples
// (floor(min / 16) per axis) and the samples per axis.
struct LightmapExtent {
    std::int32_t firstS = 0;
    std::int32_t firstT = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The texture coordinate of map point p on texture axis `axis` (x, y, z,
// offset) in single precision, summed in the order the game sums it: the
// lightmap's extent depends on the last bit.
float lightAxisCoordinate(const float* axis, const Vec3& p);

// Whether a face carries light: an offset into the lump and a surface that is
// lit (not sky, warp or no-draw; the compiler gives sky faces offset 0).
bool faceHasLight(const BspFile& map, const BspFace& face);

// The sample grid of a face from its corners and texinfo: floor(min / 16) and
// ceil(max / 16) of s and t over the corners, (ceil - floor) + 1 samples.
LightmapExtent lightmapExtent(const BspFile& map, const BspFace& face);

// The style slots a face uses: those before the first 255.
int lightStyleCount(const BspFace& face);

// The level of every light style (0 .. 255) for a static picture: style 0 and
// the game's animated styles at their normal brightness (pattern letter 'm'),
// switchable styles (32 .. 63) at full when their light starts on, dark when
// it starts off (a "light" entity with that "style" and spawnflags bit 1).
std::array<float, 256> staticStyleLevels(const BspFile& map);

// The combined light of a face: the sum over its style slots of the slot's
// block times its style's level, clamped to 255, width x height RGB samples.
// blocks points at the first block; each block is width x height x 3 bytes.
void combineStyles(const std::uint8_t* blocks, const LightmapExtent& extent, const BspFace& face,
                   const std::array<float, 256>& levels, std::vector<std::uint8_t>& out);
// The same into out, which has room for the width x height x 3 samples.
void combineStyles(const std::uint8_t* blocks, const LightmapExtent& extent, const BspFace& face,
                   const std::array<float, 256>& levels, std::uint8_t* out);

} // namespace brushlight
