#include "light/LightTable.h"

#include "input/BspFile.h"
#include "job/MessageLog.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace brushlight {

namespace {

// A lightmap's border: one sample on every side.
constexpr std::int32_t kBorder = 1;
// Errors named one by one before the rest are counted.
constexpr int kNamedErrors = 16;

// Shelf packing of items (given by index, tallest first) into a square of
// side size: shelves left to right, top to bottom. Places what fits, in order,
// and returns the indexes left over.
std::vector<std::size_t> packPage(std::vector<PackItem>& items, const std::vector<std::size_t>& order,
                                  std::int32_t size, std::int32_t page)
{
    std::vector<std::size_t> left;
    std::int32_t x = 0, y = 0, shelf = 0;
    for (std::size_t i : order) {
        PackItem& item = items[i];
        if (x + item.width > size) { // next shelf
            y += shelf;
            x = 0;
            shelf = 0;
        }
        if (item.width > size || y + item.height > size) {
            left.push_back(i);
            continue;
        }
        item.page = page;
        item.x = x;
        item.y = y;
        x += item.width;
        shelf = std::max(shelf, item.height);
    }
    return left;
}

// Copies a face's samples into a page of side size at place, every texel of
// the rectangle with its border taking the nearest sample.
void placeSamples(std::vector<std::uint8_t>& page, std::int32_t size, const LightPlacement& place,
                  const std::vector<std::uint8_t>& samples)
{
    const std::int32_t w = place.extent.width, h = place.extent.height;
    for (std::int32_t y = -kBorder; y < h + kBorder; ++y)
        for (std::int32_t x = -kBorder; x < w + kBorder; ++x) {
            const std::int32_t sx = std::clamp(x, 0, w - 1), sy = std::clamp(y, 0, h - 1);
            const std::uint8_t* from = samples.data() + (static_cast<std::size_t>(sy) * w + sx) * 3;
            std::uint8_t* to = page.data() + (static_cast<std::size_t>(place.y + y) * size + (place.x + x)) * 3;
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
        }
}

// The first slot of face whose style is layered, or -1.
int layeredSlot(const BspFace& face, const std::array<bool, 256>& layered)
{
    const int styles = lightStyleCount(face);
    for (int k = 0; k < styles; ++k)
        if (layered[face.styles[k]])
            return k;
    return -1;
}

} // namespace

std::vector<std::int32_t> packShelves(std::vector<PackItem>& items, std::int32_t maxSize)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].page = -1;
        if (items[i].width > 0 && items[i].height > 0 && items[i].width <= maxSize && items[i].height <= maxSize)
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (items[a].height != items[b].height)
            return items[a].height > items[b].height;
        return items[a].width > items[b].width;
    });
    std::vector<std::int32_t> sizes;
    while (!order.empty()) {
        std::int64_t area = 0;
        std::int32_t widest = 0;
        for (std::size_t i : order) {
            area += static_cast<std::int64_t>(items[i].width) * items[i].height;
            widest = std::max({widest, items[i].width, items[i].height});
        }
        const auto page = static_cast<std::int32_t>(sizes.size());
        // The smallest square (in steps of 4 texels, growing by a little each
        // try) that takes everything left; a full page when none does.
        std::int32_t size = std::max<std::int32_t>(widest, static_cast<std::int32_t>(std::ceil(std::sqrt(double(area)))));
        size = (size + 3) & ~3;
        std::vector<std::size_t> left;
        while (true) {
            if (size >= maxSize) {
                size = maxSize;
                left = packPage(items, order, size, page);
                break;
            }
            left = packPage(items, order, size, page);
            if (left.empty())
                break;
            for (std::size_t i : order)
                items[i].page = -1;
            size = (std::max(size + 4, size + size / 32) + 3) & ~3;
        }
        sizes.push_back(size);
        order = std::move(left);
    }
    return sizes;
}

LightTable LightTable::build(BspFile& map, MessageLog& log, float brightness, const std::array<bool, 256>* layered)
{
    LightTable table;
    table.lumpEmpty = map.lighting.empty();
    for (BspFace& face : map.faces)
        face.lightmap = -1;
    table.bakedLevels_ = staticStyleLevels(map);
    if (table.lumpEmpty)
        return table;

    std::array<float, 256> levels = table.bakedLevels_;
    for (float& level : levels)
        level *= brightness;
    std::vector<std::vector<std::uint8_t>> layerLight; // per placement: its layer's samples (or none)
    const auto lumpSize = static_cast<std::int64_t>(map.lighting.size());
    std::vector<std::vector<std::uint8_t>> light; // per placement: the combined samples
    std::vector<std::int32_t> faceOf;
    int errors = 0;
    auto fault = [&](std::int32_t f, const char* what) {
        if (++errors <= kNamedErrors)
            log.beginEntry(kError).appendText("Lightmap of face ").appendInt(f).appendText(" ").appendText(what);
    };
    for (std::int32_t f = 0; f < map.faces.count(); ++f) {
        BspFace& face = map.faces[f];
        if (!faceHasLight(map, face))
            continue;
        const LightmapExtent extent = lightmapExtent(map, face);
        const std::int64_t block = static_cast<std::int64_t>(extent.width) * extent.height * 3;
        const std::int64_t end = face.lightofs + block * lightStyleCount(face);
        if (block <= 0 || end > lumpSize) {
            fault(f, "runs past the end of the lighting lump");
            continue;
        }
        if (extent.width + 2 * kBorder > kMaxLightPageSize || extent.height + 2 * kBorder > kMaxLightPageSize) {
            fault(f, "is larger than a lightmap page");
            continue;
        }
        LightPlacement place;
        place.extent = extent;
        face.lightmap = static_cast<std::int32_t>(table.placements_.size());
        table.placements_.push_back(place);
        faceOf.push_back(f);
        combineStyles(map.lighting.data() + face.lightofs, extent, face, levels, light.emplace_back());
        std::vector<std::uint8_t>& layer = layerLight.emplace_back();
        if (const int slot = layered ? layeredSlot(face, *layered) : -1; slot >= 0) {
            // The style's own share at its normal level: every slot of that style.
            std::array<float, 256> only{};
            only[face.styles[slot]] = brightness;
            table.placements_.back().layerStyle = face.styles[slot];
            combineStyles(map.lighting.data() + face.lightofs, extent, face, only, layer);
        }
    }
    if (errors > kNamedErrors)
        log.beginEntry(kError).appendInt(errors - kNamedErrors).appendText(" more lightmaps do not fit the lighting lump");

    std::vector<PackItem> items;
    items.reserve(table.placements_.size());
    for (const LightPlacement& place : table.placements_)
        items.push_back({place.extent.width + 2 * kBorder, place.extent.height + 2 * kBorder});
    const std::vector<std::int32_t> sizes = packShelves(items);
    for (std::int32_t size : sizes) {
        LightPage& page = table.pages_.emplace_back();
        page.size = size;
        page.rgb.assign(static_cast<std::size_t>(size) * size * 3, 0);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        LightPlacement& place = table.placements_[i];
        place.page = items[i].page; // every item fits a page: larger ones were refused above
        place.x = items[i].x + kBorder;
        place.y = items[i].y + kBorder;
        table.usedTexels_ += static_cast<std::int64_t>(items[i].width) * items[i].height;
        LightPage& page = table.pages_[place.page];
        placeSamples(page.rgb, page.size, place, light[i]);
        if (place.layerStyle < 0)
            continue;
        std::int32_t l = table.layerIndex(place.page, place.layerStyle);
        if (l < 0) {
            l = static_cast<std::int32_t>(table.layers_.size());
            LightLayer& added = table.layers_.emplace_back();
            added.page = place.page;
            added.style = place.layerStyle;
            added.rgb.assign(page.rgb.size(), 0);
        }
        placeSamples(table.layers_[l].rgb, page.size, place, layerLight[i]);
    }
    // Page by page, style by style.
    std::sort(table.layers_.begin(), table.layers_.end(), [](const LightLayer& a, const LightLayer& b) {
        return a.page != b.page ? a.page < b.page : a.style < b.style;
    });
    return table;
}

std::int32_t LightTable::layerIndex(std::int32_t page, std::int32_t style) const noexcept
{
    for (std::size_t i = 0; i < layers_.size(); ++i)
        if (layers_[i].page == page && layers_[i].style == style)
            return static_cast<std::int32_t>(i);
    return -1;
}

void LightTable::lightmapCoordinate(const LightPlacement& place, const float* s, const float* t, const Vec3& p,
                                    float& u, float& v) const
{
    const double size = pages_[place.page].size;
    // Sample i's centre is at s = 16 (firstS + i), the middle of texel x + i.
    const double ls = lightAxisCoordinate(s, p) / kLightSampleSpacing - place.extent.firstS + 0.5;
    const double lt = lightAxisCoordinate(t, p) / kLightSampleSpacing - place.extent.firstT + 0.5;
    u = static_cast<float>((place.x + ls) / size);
    v = static_cast<float>(1.0 - (place.y + lt) / size);
}

double LightTable::fillRatio() const noexcept
{
    std::int64_t total = 0;
    for (const LightPage& page : pages_)
        total += static_cast<std::int64_t>(page.size) * page.size;
    return total > 0 ? static_cast<double>(usedTexels_) / static_cast<double>(total) : 0.0;
}

} // namespace brushlight
