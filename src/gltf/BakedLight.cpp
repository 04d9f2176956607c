/*
 * Multiplies wall textures by their lightmaps and packs the results into new atlas pages. build
 * first gathers the faces that can be baked, then picks one scale for all of them, packs their
 * bordered blocks and fills each block texel by texel. The placements are indexed by lightmap
 * number, like those of the LightTable, so a face finds its block through face.lightmap.
 * coordinate relies on the same scale and sample grid as build, so the two must change together.
 */
#include "gltf/BakedLight.h"

#include "extract/TexturePixels.h"
#include "model/MapModel.h"
#include "vrml/GeometryWriter.h"

#include <algorithm>
#include <cmath>

namespace brushlight {

namespace {

// Texels copied around each block, so that linear filtering at its edge does not mix in a
// neighbouring block.
constexpr std::int32_t kBorder = 1;
// Texels per lightmap sample, tried largest first.
constexpr std::int32_t kScales[] = {8, 4, 2, 1};
// The texels all pages may take together before a smaller scale is chosen.
constexpr std::int64_t kTexelBudget = 2 * std::int64_t{kMaxLightPageSize} * kMaxLightPageSize;
// Wall-texture samples per side of a texel's footprint, at most.
constexpr std::int32_t kFootprintSamples = 4;

// The combined light of sample (i, j) of a placement, read from its page.
const std::uint8_t* sampleAt(const LightTable& light, const LightPlacement& place, std::int32_t i, std::int32_t j)
{
    const LightPage& page = light.pages()[place.page];
    const std::size_t at = (static_cast<std::size_t>(place.y + j) * page.size + (place.x + i)) * 3;
    return page.rgb.data() + at;
}

// A wall texture's texel at texture coordinate (s, t), repeating.
const std::uint8_t* texelAt(const RgbImage& image, double s, double t)
{
    const auto wrap = [](double c, std::int32_t size) {
        const double f = std::floor(c);
        // A NaN or infinite coordinate reads texel 0, since casting it to an integer would be
        // undefined.
        if (!std::isfinite(f))
            return std::int32_t{0};
        // fmod runs before the cast, so a huge coordinate is brought into range while it is still
        // a double. At size 64, -1.5 floors to -2 and wraps to 62.
        std::int64_t i = static_cast<std::int64_t>(std::fmod(f, double(size)));
        if (i < 0)
            i += size;
        return static_cast<std::int32_t>(std::min<std::int64_t>(i, size - 1));
    };
    const std::int32_t x = wrap(s, image.width), y = wrap(t, image.height);
    return image.rgb.data() + (static_cast<std::size_t>(y) * image.width + x) * 3;
}

// The texture is borrowed from the TextureSource and must stay valid until build has filled the
// pages.
struct Face {
    std::int32_t lightmap;
    const RgbImage* texture; // null: the light alone
};

} // namespace

BakedLight BakedLight::build(const MapModel& map, const LightTable& light, const TextureSource& textures)
{
    BakedLight baked;
    baked.placements_.resize(light.placements().size());
    std::vector<Face> faces;
    for (const BspFace& face : map.faces) {
        // Lightmap and texinfo numbers out of range are dropped here, so the later steps can use
        // them unchecked.
        if (face.lightmap < 0 || static_cast<std::size_t>(face.lightmap) >= light.placements().size()
            || face.texinfo < 0 || face.texinfo >= map.texinfo.count())
            continue;
        const BspTexinfo& texinfo = map.texinfo[face.texinfo];
        if ((texinfo.flags & kSurfKindMask) != 0 || light.placement(face.lightmap).page < 0)
            continue;
        const RgbImage* texture = textures(texinfo.texture);
        if (texture && (texture->width <= 0 || texture->height <= 0))
            texture = nullptr;
        faces.push_back({face.lightmap, texture});
    }
    if (faces.empty())
        return baked;

    // The largest scale whose blocks fit a page and the budget (1 always fits).
    std::int32_t widest = 0;
    // The longest side decides whether a scale fits a page: 17 samples at scale 8 need 17 * 8 + 2
    // = 138 texels.
    for (const Face& f : faces) {
        const LightmapExtent& e = light.placement(f.lightmap).extent;
        widest = std::max({widest, e.width, e.height});
    }
    for (const std::int32_t k : kScales) {
        std::int64_t texels = 0;
        for (const Face& f : faces) {
            const LightmapExtent& e = light.placement(f.lightmap).extent;
            texels += (std::int64_t{e.width} * k + 2 * kBorder) * (std::int64_t{e.height} * k + 2 * kBorder);
        }
        // Set before the test, so the last scale tried, 1, stays in force whatever the test says.
        baked.scale_ = k;
        if (std::int64_t{widest} * k + 2 * kBorder <= kMaxLightPageSize && texels <= kTexelBudget)
            break;
    }
    const std::int32_t k = baked.scale_;

    std::vector<PackItem> items;
    items.reserve(faces.size());
    for (const Face& f : faces) {
        const LightmapExtent& e = light.placement(f.lightmap).extent;
        items.push_back({e.width * k + 2 * kBorder, e.height * k + 2 * kBorder});
    }
    // packShelves also sets the page, x and y of each item. Item n belongs to face n, so the two
    // lists must keep the same order.
    for (const std::int32_t size : packShelves(items)) {
        LightPage& page = baked.pages_.emplace_back();
        page.size = size;
        page.rgb.assign(static_cast<std::size_t>(size) * size * 3, 0);
    }

    // Texture-space step of one texel and of one footprint sample.
    const double texel = double(kLightSampleSpacing) / k;
    // At scale 8 a texel spans 2 texture units and gets 2 x 2 samples; at 4 and below the limit of
    // 4 x 4 applies.
    const std::int32_t samples = std::min(kFootprintSamples, std::max(1, kLightSampleSpacing / k));
    for (std::size_t n = 0; n < faces.size(); ++n) {
        if (items[n].page < 0)
            continue; // cannot happen at these sizes; such a face keeps the lightmap alone
        const LightPlacement& place = light.placement(faces[n].lightmap);
        BakedPlacement& block = baked.placements_[faces[n].lightmap];
        block.page = items[n].page;
        block.x = items[n].x + kBorder;
        block.y = items[n].y + kBorder;
        LightPage& page = baked.pages_[block.page];
        const RgbImage* texture = faces[n].texture;
        const std::int32_t w = place.extent.width * k, h = place.extent.height * k;
        for (std::int32_t by = -kBorder; by < h + kBorder; ++by)
            for (std::int32_t bx = -kBorder; bx < w + kBorder; ++bx) {
                // The border copies the block's edge.
                const std::int32_t cx = std::clamp(bx, 0, w - 1), cy = std::clamp(by, 0, h - 1);
                // The texel's centre in samples (sample i's centre at i).
                const double ls = (cx + 0.5) / k - 0.5, lt = (cy + 0.5) / k - 0.5;
                // Texels outside the outer sample centres take the edge sample's light: at scale 4
                // texels 0 and 1 lie at -0.375 and -0.125, and both read sample 0.
                const double fs = std::clamp(ls, 0.0, double(place.extent.width - 1));
                const double ft = std::clamp(lt, 0.0, double(place.extent.height - 1));
                const auto i0 = static_cast<std::int32_t>(fs), j0 = static_cast<std::int32_t>(ft);
                // At the last sample the neighbour is the sample itself, so nothing outside the
                // face's own lightmap is read.
                const std::int32_t i1 = std::min(i0 + 1, place.extent.width - 1), j1 = std::min(j0 + 1, place.extent.height - 1);
                const double a = fs - i0, b = ft - j0;
                const std::uint8_t *p00 = sampleAt(light, place, i0, j0), *p10 = sampleAt(light, place, i1, j0),
                                   *p01 = sampleAt(light, place, i0, j1), *p11 = sampleAt(light, place, i1, j1);
                double colour[3] = {255, 255, 255};
                if (texture) {
                    // The texel's footprint in texture units, from its corner.
                    const double s0 = kLightSampleSpacing * (place.extent.firstS + double(cx) / k - 0.5);
                    // A sample covers half a spacing on either side of its centre, hence the -
                    // 0.5.
                    const double t0 = kLightSampleSpacing * (place.extent.firstT + double(cy) / k - 0.5);
                    colour[0] = colour[1] = colour[2] = 0;
                    for (std::int32_t sy = 0; sy < samples; ++sy)
                        for (std::int32_t sx = 0; sx < samples; ++sx) {
                            const std::uint8_t* t = texelAt(*texture, s0 + (sx + 0.5) * texel / samples,
                                                            t0 + (sy + 0.5) * texel / samples);
                            for (int c = 0; c < 3; ++c)
                                colour[c] += t[c];
                        }
                    for (double& c : colour)
                        c /= samples * samples;
                }
                std::uint8_t* out = page.rgb.data()
                    + (static_cast<std::size_t>(block.y + by) * page.size + (block.x + bx)) * 3;
                for (int c = 0; c < 3; ++c) {
                    const double lit = (1 - a) * (1 - b) * p00[c] + a * (1 - b) * p10[c] + (1 - a) * b * p01[c]
                        + a * b * p11[c];
                    // Texture and light both run from 0 to 255, so their product is divided by
                    // 255: colour 128 under light 128 gives 64.
                    out[c] = static_cast<std::uint8_t>(std::clamp(std::lround(colour[c] * lit / 255.0), 0L, 255L));
                }
            }
    }
    return baked;
}

// The block's page is used unchecked, so baked must come from a face that was baked by this
// object.
void BakedLight::coordinate(const BakedPlacement& baked, const LightPlacement& light, const float* s, const float* t,
                            const Vec3& p, float& u, float& v) const
{
    const double size = pages_[baked.page].size;
    // Sample i's centre (s = 16 (firstS + i)) is at K (i + 0.5) texels into the block.
    const double ls = lightAxisCoordinate(s, p) / kLightSampleSpacing - light.extent.firstS;
    const double lt = lightAxisCoordinate(t, p) / kLightSampleSpacing - light.extent.firstT;
    // At scale 4, sample 0's centre is 2 texels into the block; with baked.x 1 on a 256-texel
    // page, u is 3 / 256.
    u = static_cast<float>((baked.x + scale_ * (ls + 0.5)) / size);
    v = static_cast<float>((baked.y + scale_ * (lt + 0.5)) / size);
}

} // namespace brushlight
