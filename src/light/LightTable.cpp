#include "light/LightTable.h"

#include "base/Processors.h"
#include "input/BspFile.h"
#include "job/MessageLog.h"
#include "job/SideThreads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace brushlight {

namespace {

// A lightmap's border: one sample on every side.
constexpr std::int32_t kBorder = 1;
// The fill's threads (the calling one and side threads), and the runs of
// lightmaps they take one after the other: each run about one kFillRuns-th of
// the texels, so that a thread slowed down by others leaves its share to the
// rest.
constexpr unsigned kMostFillThreads = 4;
constexpr std::size_t kFillRuns = 16;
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
// the rectangle with its border taking the nearest sample: row by row, each
// row its nearest sample row with its first and last sample once more at its ends.
void placeSamples(std::vector<std::uint8_t>& page, std::int32_t size, const LightPlacement& place,
                  const std::uint8_t* samples)
{
    static_assert(kBorder == 1, "one texel of border at each end of a row");
    const std::int32_t w = place.extent.width, h = place.extent.height;
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 3;
    for (std::int32_t y = -kBorder; y < h + kBorder; ++y) {
        const std::uint8_t* from = samples + static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * rowBytes;
        std::uint8_t* to = page.data() + (static_cast<std::size_t>(place.y + y) * size + (place.x - kBorder)) * 3;
        std::memcpy(to, from, 3);
        std::memcpy(to + 3, from, rowBytes);
        std::memcpy(to + 3 + rowBytes, from + rowBytes - 3, 3);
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
    // First the placements and where their samples go, then the samples
    // themselves, each buffer made once at its whole size.
    std::vector<std::int32_t> litFaces;
    std::size_t sampleBytes = 0, layerBytes = 0;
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
        if (const int slot = layered ? layeredSlot(face, *layered) : -1; slot >= 0) {
            place.layerStyle = face.styles[slot];
            table.layerAt_.push_back(layerBytes);
            layerBytes += static_cast<std::size_t>(block);
        } else {
            table.layerAt_.push_back(kNoLayer);
        }
        face.lightmap = static_cast<std::int32_t>(table.placements_.size());
        table.joinedTo_.push_back(face.lightmap);
        table.placements_.push_back(place);
        table.sampleAt_.push_back(sampleBytes);
        sampleBytes += static_cast<std::size_t>(block);
        litFaces.push_back(f);
    }
    table.samples_.resize(sampleBytes);
    table.layerSamples_.resize(layerBytes);
    for (std::size_t l = 0; l < litFaces.size(); ++l) {
        const BspFace& face = map.faces[litFaces[l]];
        const LightPlacement& place = table.placements_[l];
        const std::uint8_t* blocks = map.lighting.data() + face.lightofs;
        combineStyles(blocks, place.extent, face, levels, table.samples_.data() + table.sampleAt_[l]);
        if (place.layerStyle >= 0) {
            // The style's own share at its normal level: every slot of that style.
            std::array<float, 256> only{};
            only[static_cast<std::uint8_t>(place.layerStyle)] = brightness;
            combineStyles(blocks, place.extent, face, only, table.layerSamples_.data() + table.layerAt_[l]);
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

// Where each sample of a group of joined lightmaps comes from, over the
// rectangle of their union (see LightTable::pack): per cell the member
// (index into the group) and the place of its sample among the member's.
// Kept from group to group, so its buffers are made once.
class LightTable::JoinedCells {
public:
    // Fills the cells for members (their extents in extents); whole is their union.
    void cover(const std::int32_t* members, std::size_t count, const std::vector<LightmapExtent>& extents,
               const LightmapExtent& whole)
    {
        const std::int32_t w = whole.width, h = whole.height;
        const std::size_t cells = static_cast<std::size_t>(w) * h;
        owner_.assign(cells, -1);
        sample_.resize(cells);
        std::size_t covered = 0;
        for (std::size_t k = 0; k < count; ++k) { // lowest face first: it keeps shared samples
            const LightmapExtent& e = extents[members[k]];
            for (std::int32_t j = 0; j < e.height; ++j) {
                const std::size_t row = static_cast<std::size_t>(e.firstT - whole.firstT + j) * w + (e.firstS - whole.firstS);
                for (std::int32_t i = 0; i < e.width; ++i) {
                    const std::size_t cell = row + i;
                    if (owner_[cell] >= 0)
                        continue;
                    owner_[cell] = static_cast<std::int32_t>(k);
                    sample_[cell] = static_cast<std::uint32_t>(j * e.width + i);
                    ++covered;
                }
            }
        }
        if (covered == cells)
            return;
        // Uncovered cells take the sample of the covered cell that reaches
        // them first: a search outwards from every covered cell in row order,
        // each looking left, right, up and down. A covered cell whose four
        // neighbours are covered reaches nothing, so the search starts from
        // the others alone (in the same order). The queue holds x and y (each
        // below 2048) in one number.
        queue_.clear();
        auto uncovered = [&](std::int32_t x, std::int32_t y) {
            return owner_[static_cast<std::size_t>(y) * w + x] < 0;
        };
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                if (!uncovered(x, y)
                    && ((x > 0 && uncovered(x - 1, y)) || (x + 1 < w && uncovered(x + 1, y))
                        || (y > 0 && uncovered(x, y - 1)) || (y + 1 < h && uncovered(x, y + 1))))
                    queue_.push_back(static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(x));
        for (std::size_t q = 0; q < queue_.size(); ++q) {
            const std::int32_t x = static_cast<std::int32_t>(queue_[q] & 0xFFFF);
            const std::int32_t y = static_cast<std::int32_t>(queue_[q] >> 16);
            const std::size_t cell = static_cast<std::size_t>(y) * w + x;
            const bool inside[4] = {x > 0, x + 1 < w, y > 0, y + 1 < h};
            const std::int32_t nx[4] = {x - 1, x + 1, x, x};
            const std::int32_t ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (!inside[k] || !uncovered(nx[k], ny[k]))
                    continue;
                const std::size_t next = static_cast<std::size_t>(ny[k]) * w + nx[k];
                owner_[next] = owner_[cell];
                sample_[next] = sample_[cell];
                queue_.push_back(static_cast<std::uint32_t>(ny[k]) << 16 | static_cast<std::uint32_t>(nx[k]));
            }
        }
    }

    // The group's samples from the members' (member k's at data + at[members[k]],
    // none where that is `none`) into out, black where the cell's member has
    // none; false, with out untouched, when no member has any.
    bool gather(const std::int32_t* members, std::size_t count, const std::uint8_t* data,
                const std::vector<std::size_t>& at, std::size_t none, std::vector<std::uint8_t>& out) const
    {
        if (std::none_of(members, members + count, [&](std::int32_t m) { return at[m] != none; }))
            return false;
        const std::size_t cells = owner_.size();
        out.resize(cells * 3);
        for (std::size_t cell = 0; cell < cells; ++cell) {
            const std::size_t from = at[members[owner_[cell]]];
            std::uint8_t* to = out.data() + cell * 3;
            if (from == none)
                std::memset(to, 0, 3);
            else
                std::memcpy(to, data + from + static_cast<std::size_t>(sample_[cell]) * 3, 3);
        }
        return true;
    }

private:
    std::vector<std::int32_t> owner_;
    std::vector<std::uint32_t> sample_;
    std::vector<std::uint32_t> queue_;
};

void LightTable::pack()
{
    place();
    fill();
}

void LightTable::place()
{
    if (packed_)
        return;
    packed_ = true;
    const auto count = static_cast<std::int32_t>(placements_.size());
    std::vector<std::int32_t> roots(static_cast<std::size_t>(count));
    groupStart_.assign(static_cast<std::size_t>(count) + 1, 0);
    for (std::int32_t l = 0; l < count; ++l)
        ++groupStart_[(roots[l] = joinedRoot(l)) + 1];
    for (std::int32_t l = 0; l < count; ++l)
        groupStart_[l + 1] += groupStart_[l];
    members_.assign(static_cast<std::size_t>(count), 0);
    {
        std::vector<std::int32_t> next(groupStart_.begin(), groupStart_.end() - 1);
        for (std::int32_t l = 0; l < count; ++l)
            members_[next[roots[l]]++] = l;
    }
    // A leader's extent becomes its group's union.
    readExtents_.resize(static_cast<std::size_t>(count));
    for (std::int32_t l = 0; l < count; ++l)
        readExtents_[l] = placements_[l].extent;
    for (std::int32_t l = 0; l < count; ++l) {
        if (groupStart_[l + 1] - groupStart_[l] < 2)
            continue;
        std::int64_t s0 = INT64_MAX, t0 = INT64_MAX, s1 = INT64_MIN, t1 = INT64_MIN;
        for (std::int32_t k = groupStart_[l]; k < groupStart_[l + 1]; ++k) {
            const LightmapExtent& e = readExtents_[members_[k]];
            s0 = std::min<std::int64_t>(s0, e.firstS);
            t0 = std::min<std::int64_t>(t0, e.firstT);
            s1 = std::max<std::int64_t>(s1, std::int64_t(e.firstS) + e.width);
            t1 = std::max<std::int64_t>(t1, std::int64_t(e.firstT) + e.height);
        }
        if (!lightmapFitsPage(s1 - s0, t1 - t0))
            throw std::length_error("joined lightmaps larger than a page"); // face optimisation refuses such joins
        LightmapExtent& whole = placements_[l].extent;
        whole.firstS = static_cast<std::int32_t>(s0);
        whole.firstT = static_cast<std::int32_t>(t0);
        whole.width = static_cast<std::int32_t>(s1 - s0);
        whole.height = static_cast<std::int32_t>(t1 - t0);
    }

    std::vector<PackItem> items;
    itemLightmaps_.clear();
    for (std::int32_t l = 0; l < count; ++l)
        if (joinedTo_[l] == l) {
            itemLightmaps_.push_back(l);
            items.push_back({placements_[l].extent.width + 2 * kBorder, placements_[l].extent.height + 2 * kBorder});
        }
    const std::vector<std::int32_t> sizes = packShelves(items);
    for (std::int32_t size : sizes)
        pages_.emplace_back().size = size;
    for (std::size_t i = 0; i < items.size(); ++i) {
        LightPlacement& place = placements_[itemLightmaps_[i]];
        place.page = items[i].page; // every item fits a page: larger ones were refused
        if (place.page < 0)
            continue;
        place.x = items[i].x + kBorder;
        place.y = items[i].y + kBorder;
        usedTexels_ += static_cast<std::int64_t>(items[i].width) * items[i].height;
        // A page's layer of a style, for the lightmaps of that style whose
        // group has a member with layer samples.
        const std::int32_t* group = members_.data() + groupStart_[itemLightmaps_[i]];
        const std::int32_t* groupEnd = members_.data() + groupStart_[itemLightmaps_[i] + 1];
        if (place.layerStyle >= 0 && layerIndex(place.page, place.layerStyle) < 0
            && std::any_of(group, groupEnd, [&](std::int32_t m) { return layerAt_[m] != kNoLayer; })) {
            LightLayer& added = layers_.emplace_back();
            added.page = place.page;
            added.style = place.layerStyle;
        }
    }
    // Page by page, style by style.
    std::sort(layers_.begin(), layers_.end(), [](const LightLayer& a, const LightLayer& b) {
        return a.page != b.page ? a.page < b.page : a.style < b.style;
    });
}

void LightTable::fill()
{
    const std::lock_guard<std::mutex> hold(*fillLock_);
    if (filled_)
        return;
    place();
    for (LightPage& page : pages_)
        page.rgb.assign(static_cast<std::size_t>(page.size) * page.size * 3, 0);
    for (LightLayer& layer : layers_)
        layer.rgb.assign(pages_[layer.page].rgb.size(), 0);
    // The lightmaps' rectangles (with their borders) are disjoint, so runs of
    // them are filled side by side, each run by one thread: the pages are the
    // same however many threads took part. Runs end where the texels so far
    // pass the next share of the whole.
    std::vector<std::size_t> runEnds;
    {
        std::int64_t texels = 0;
        for (const std::int32_t l : itemLightmaps_)
            texels += static_cast<std::int64_t>(placements_[l].extent.width + 2 * kBorder)
                * (placements_[l].extent.height + 2 * kBorder);
        std::int64_t sofar = 0;
        for (std::size_t i = 0; i < itemLightmaps_.size(); ++i) {
            const LightmapExtent& e = placements_[itemLightmaps_[i]].extent;
            sofar += static_cast<std::int64_t>(e.width + 2 * kBorder) * (e.height + 2 * kBorder);
            if (sofar * static_cast<std::int64_t>(kFillRuns) >= texels * static_cast<std::int64_t>(runEnds.size() + 1)
                || i + 1 == itemLightmaps_.size())
                runEnds.push_back(i + 1);
        }
    }
    std::atomic<std::size_t> nextRun{0};
    auto fillRuns = [&] {
        JoinedCells cells;
        std::vector<std::uint8_t> joined, joinedLayer;
        for (std::size_t run; (run = nextRun.fetch_add(1)) < runEnds.size();)
            fillItems(run == 0 ? 0 : runEnds[run - 1], runEnds[run], cells, joined, joinedLayer);
    };
    workSideBySide(std::min<std::size_t>({kMostFillThreads, usableProcessors(), runEnds.size()}), fillRuns);
    filled_ = true;
    std::vector<std::uint8_t>().swap(samples_);
    std::vector<std::uint8_t>().swap(layerSamples_);
    std::vector<std::size_t>().swap(sampleAt_);
    std::vector<std::size_t>().swap(layerAt_);
    std::vector<std::int32_t>().swap(groupStart_);
    std::vector<std::int32_t>().swap(members_);
    std::vector<LightmapExtent>().swap(readExtents_);
    std::vector<std::int32_t>().swap(itemLightmaps_);
}

void LightTable::fillItems(std::size_t first, std::size_t end, JoinedCells& cells, std::vector<std::uint8_t>& joined,
                           std::vector<std::uint8_t>& joinedLayer)
{
    for (std::size_t i = first; i < end; ++i) {
        const std::int32_t l = itemLightmaps_[i];
        const LightPlacement& place = placements_[l];
        if (place.page < 0)
            continue;
        // The samples and the layer's, a group's gathered from its members.
        const std::uint8_t* samples = samples_.data() + sampleAt_[l];
        const std::uint8_t* layer = layerAt_[l] == kNoLayer ? nullptr : layerSamples_.data() + layerAt_[l];
        if (const auto size = static_cast<std::size_t>(groupStart_[l + 1] - groupStart_[l]); size > 1) {
            const std::int32_t* group = members_.data() + groupStart_[l];
            cells.cover(group, size, readExtents_, place.extent);
            cells.gather(group, size, samples_.data(), sampleAt_, kNoLayer, joined);
            samples = joined.data();
            const bool layered = cells.gather(group, size, layerSamples_.data(), layerAt_, kNoLayer, joinedLayer);
            layer = layered ? joinedLayer.data() : nullptr;
        }
        LightPage& page = pages_[place.page];
        placeSamples(page.rgb, page.size, place, samples);
        if (place.layerStyle < 0 || !layer)
            continue;
        placeSamples(layers_[layerIndex(place.page, place.layerStyle)].rgb, page.size, place, layer);
    }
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
