#include "light/LightTable.h"

#include "input/BspFile.h"
#include "job/MessageLog.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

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

bool lightmapFitsPage(std::int64_t width, std::int64_t height) noexcept
{
    return width + 2 * kBorder <= kMaxLightPageSize && height + 2 * kBorder <= kMaxLightPageSize;
}

LightTable LightTable::build(BspFile& map, MessageLog& log, float brightness, const std::array<bool, 256>* layered)
{
    LightTable table = read(map, log, brightness, layered);
    table.pack();
    return table;
}

LightTable LightTable::read(BspFile& map, MessageLog& log, float brightness, const std::array<bool, 256>* layered)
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
    const auto lumpSize = static_cast<std::int64_t>(map.lighting.size());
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
        if (!lightmapFitsPage(extent.width, extent.height)) {
            fault(f, "is larger than a lightmap page");
            continue;
        }
        LightPlacement place;
        place.extent = extent;
        face.lightmap = static_cast<std::int32_t>(table.placements_.size());
        table.joinedTo_.push_back(face.lightmap);
        table.placements_.push_back(place);
        combineStyles(map.lighting.data() + face.lightofs, extent, face, levels, table.samples_.emplace_back());
        std::vector<std::uint8_t>& layer = table.layerSamples_.emplace_back();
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
    return table;
}

std::int32_t LightTable::joinedRoot(std::int32_t l)
{
    while (joinedTo_[l] != l)
        l = joinedTo_[l] = joinedTo_[joinedTo_[l]];
    return l;
}

void LightTable::joinLightmaps(std::int32_t into, std::int32_t absorbed)
{
    if (packed_)
        return;
    const auto count = static_cast<std::int32_t>(joinedTo_.size());
    if (into < 0 || absorbed < 0 || into >= count || absorbed >= count)
        return;
    into = joinedRoot(into);
    absorbed = joinedRoot(absorbed);
    if (into != absorbed)
        joinedTo_[absorbed] = into;
}

LightmapBounds LightTable::lightmapBounds(std::int32_t lightmap) const
{
    const LightmapExtent& e = placement(lightmap).extent;
    return {e.firstS, e.firstT, std::int64_t(e.firstS) + e.width, std::int64_t(e.firstT) + e.height};
}

namespace {

// The samples of a group of joined lightmaps in one rectangle over the union
// of their extents (see LightTable::pack); layers likewise where the members
// have them.
void joinSamples(std::int32_t leader, const std::vector<std::int32_t>& members, std::vector<LightPlacement>& placements,
                 std::vector<std::vector<std::uint8_t>>& samples, std::vector<std::vector<std::uint8_t>>& layers)
{
    std::int64_t s0 = INT64_MAX, t0 = INT64_MAX, s1 = INT64_MIN, t1 = INT64_MIN;
    for (std::int32_t m : members) {
        const LightmapExtent& e = placements[m].extent;
        s0 = std::min<std::int64_t>(s0, e.firstS);
        t0 = std::min<std::int64_t>(t0, e.firstT);
        s1 = std::max<std::int64_t>(s1, std::int64_t(e.firstS) + e.width);
        t1 = std::max<std::int64_t>(t1, std::int64_t(e.firstT) + e.height);
    }
    if (!lightmapFitsPage(s1 - s0, t1 - t0))
        throw std::length_error("joined lightmaps larger than a page"); // face optimisation refuses such joins
    const auto w = static_cast<std::int32_t>(s1 - s0), h = static_cast<std::int32_t>(t1 - t0);
    const std::size_t cells = static_cast<std::size_t>(w) * h;
    // Per cell: the member (index into members) and its sample the cell takes, or -1.
    std::vector<std::int32_t> owner(cells, -1);
    std::vector<std::size_t> sample(cells, 0);
    std::vector<std::size_t> queue;
    queue.reserve(cells);
    for (std::size_t k = 0; k < members.size(); ++k) { // lowest face first: it keeps shared samples
        const LightmapExtent& e = placements[members[k]].extent;
        for (std::int32_t j = 0; j < e.height; ++j)
            for (std::int32_t i = 0; i < e.width; ++i) {
                const std::size_t cell = static_cast<std::size_t>(e.firstT - t0 + j) * w + (e.firstS - s0 + i);
                if (owner[cell] >= 0)
                    continue;
                owner[cell] = static_cast<std::int32_t>(k);
                sample[cell] = static_cast<std::size_t>(j) * e.width + i;
            }
    }
    for (std::size_t cell = 0; cell < cells; ++cell)
        if (owner[cell] >= 0)
            queue.push_back(cell);
    // Uncovered cells take the sample of the covered cell that reaches them first.
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const std::size_t cell = queue[q];
        const std::size_t x = cell % w, y = cell / w;
        const std::size_t next[4] = {x > 0 ? cell - 1 : cell, x + 1 < std::size_t(w) ? cell + 1 : cell,
                                     y > 0 ? cell - w : cell, y + 1 < std::size_t(h) ? cell + w : cell};
        for (std::size_t n : next)
            if (owner[n] < 0) {
                owner[n] = owner[cell];
                sample[n] = sample[cell];
                queue.push_back(n);
            }
    }
    auto gather = [&](std::vector<std::vector<std::uint8_t>>& from) {
        std::vector<std::uint8_t> out(cells * 3, 0);
        bool any = false;
        for (std::size_t cell = 0; cell < cells; ++cell) {
            const std::vector<std::uint8_t>& source = from[members[owner[cell]]];
            if (source.empty())
                continue;
            any = true;
            std::copy_n(source.data() + sample[cell] * 3, 3, out.data() + cell * 3);
        }
        for (std::int32_t m : members)
            std::vector<std::uint8_t>().swap(from[m]);
        if (any)
            from[leader] = std::move(out);
    };
    gather(samples);
    gather(layers);
    LightmapExtent& whole = placements[leader].extent;
    whole.firstS = static_cast<std::int32_t>(s0);
    whole.firstT = static_cast<std::int32_t>(t0);
    whole.width = w;
    whole.height = h;
}

} // namespace

void LightTable::pack()
{
    if (packed_)
        return;
    packed_ = true;
    // The groups, each led by the lightmap the others joined, members in reading order.
    const auto count = static_cast<std::int32_t>(placements_.size());
    std::vector<std::vector<std::int32_t>> groups(count);
    for (std::int32_t l = 0; l < count; ++l)
        groups[joinedRoot(l)].push_back(l);
    for (std::int32_t l = 0; l < count; ++l) {
        std::vector<std::int32_t>& members = groups[l];
        if (members.size() < 2)
            continue;
        joinSamples(l, members, placements_, samples_, layerSamples_);
    }

    std::vector<PackItem> items;
    std::vector<std::int32_t> itemOf;
    for (std::int32_t l = 0; l < count; ++l)
        if (joinedTo_[l] == l) {
            itemOf.push_back(l);
            items.push_back({placements_[l].extent.width + 2 * kBorder, placements_[l].extent.height + 2 * kBorder});
        }
    const std::vector<std::int32_t> sizes = packShelves(items);
    for (std::int32_t size : sizes) {
        LightPage& page = pages_.emplace_back();
        page.size = size;
        page.rgb.assign(static_cast<std::size_t>(size) * size * 3, 0);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        LightPlacement& place = placements_[itemOf[i]];
        place.page = items[i].page; // every item fits a page: larger ones were refused
        if (place.page < 0)
            continue;
        place.x = items[i].x + kBorder;
        place.y = items[i].y + kBorder;
        usedTexels_ += static_cast<std::int64_t>(items[i].width) * items[i].height;
        LightPage& page = pages_[place.page];
        placeSamples(page.rgb, page.size, place, samples_[itemOf[i]]);
        if (place.layerStyle < 0 || layerSamples_[itemOf[i]].empty())
            continue;
        std::int32_t layer = layerIndex(place.page, place.layerStyle);
        if (layer < 0) {
            layer = static_cast<std::int32_t>(layers_.size());
            LightLayer& added = layers_.emplace_back();
            added.page = place.page;
            added.style = place.layerStyle;
            added.rgb.assign(page.rgb.size(), 0);
        }
        placeSamples(layers_[layer].rgb, page.size, place, layerSamples_[itemOf[i]]);
    }
    // Page by page, style by style.
    std::sort(layers_.begin(), layers_.end(), [](const LightLayer& a, const LightLayer& b) {
        return a.page != b.page ? a.page < b.page : a.style < b.style;
    });
    std::vector<std::vector<std::uint8_t>>().swap(samples_);
    std::vector<std::vector<std::uint8_t>>().swap(layerSamples_);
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
