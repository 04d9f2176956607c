#include "model/VisibilityClustering.h"

#include "base/ErrorText.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <vector>

namespace brushlight {

namespace {

using Bits = std::vector<std::uint8_t>;

bool testBit(const std::uint8_t* bits, std::int32_t k) { return (bits[k >> 3] >> (k & 7)) & 1; }
void setBit(std::uint8_t* bits, std::int32_t k) { bits[k >> 3] |= std::uint8_t(1u << (k & 7)); }
void clearBit(std::uint8_t* bits, std::int32_t k) { bits[k >> 3] &= std::uint8_t(~(1u << (k & 7))); }

// Calls fn(k) for every set bit k of a row, a byte at a time, skipping zero bytes.
template <typename Fn>
void forEachBit(const std::uint8_t* bits, std::int32_t bytes, Fn fn)
{
    for (std::int32_t i = 0; i < bytes; ++i)
        for (std::uint32_t b = bits[i]; b != 0; b &= b - 1)
            fn(i * 8 + std::countr_zero(b));
}

std::int64_t floorDiv4(std::int64_t v) { return v >= 0 ? v / 4 : -((-v + 3) / 4); }

struct Box {
    std::int32_t mins[3];
    std::int32_t maxs[3];
};

Box boxOf(const BspFile& map, std::int32_t bspIndex)
{
    const std::int16_t* mins;
    const std::int16_t* maxs;
    if (bspIndex >= 0) {
        mins = map.nodes[bspIndex].mins;
        maxs = map.nodes[bspIndex].maxs;
    } else {
        mins = map.leafs[-(bspIndex + 1)].mins;
        maxs = map.leafs[-(bspIndex + 1)].maxs;
    }
    return {{mins[0], mins[1], mins[2]}, {maxs[0], maxs[1], maxs[2]}};
}

std::int64_t volumeOf(const Box& b)
{
    std::int64_t v = 1;
    for (int axis : {1, 2, 0})
        v *= floorDiv4(std::int64_t(b.maxs[axis]) - b.mins[axis] + 1);
    return v;
}

// One node or leaf of the cluster tree. A leaf record has no children.
struct Record {
    std::int32_t first = -1;
    std::int32_t second = -1;
    std::int32_t cluster = -1;
    std::int32_t bspIndex = 0;
    std::int64_t value = 0;

    bool leaf() const { return first < 0; }
    bool empty() const { return leaf() && cluster < 0; }
};

// The working state of one clustering run over the map's visibility matrix.
class Clustering {
public:
    Clustering(MapModel& map) : map_(map), rowBytes_(map.pvsRowSize()), counts_(map.clusterCount, 0)
    {
        sky_.assign(rowBytes_, 0);
        // The high bits of a row's last byte name no cluster; a file may set
        // them all the same. Clear them so no row operation meets them.
        if (const std::int32_t used = map.clusterCount & 7; used != 0)
            for (std::int32_t i = 0; i < map.clusterCount; ++i)
                map.pvsRow(i)[rowBytes_ - 1] &= std::uint8_t((1u << used) - 1);
    }

    void buildTree();
    void spreadSky();
    void computeCosts();
    void merge(std::int32_t clusterLimit);
    // Numbers the final leaves, replaces the map's matrix and clustering
    // tables and tags the faces. False when the tree holds no cluster.
    bool renumber();
    void logStatistics(ConversionJob& job);

private:
    [[noreturn]] void illegal() const { throwError("Illegal BSP file '%s'\nnodes lump", map_.sourceName.c_str()); }
    std::int32_t newRecord(std::int32_t bspIndex)
    {
        records_.push_back({});
        records_.back().bspIndex = bspIndex;
        return static_cast<std::int32_t>(records_.size() - 1);
    }
    void makeLeaf(std::int32_t record, std::int32_t leaf);
    void combine(std::int32_t record, std::int32_t a, std::int32_t b);
    // Records below root (root included) in post-order, first child first.
    std::vector<std::int32_t> postOrder() const;
    std::int64_t visibleFaces(const std::uint8_t* bits, std::int32_t bytes) const
    {
        std::int64_t sum = 0;
        forEachBit(bits, bytes, [&](std::int32_t k) { sum += counts_[k]; });
        return sum;
    }
    void mergeRecord(Record& r);
    // Calls fn(leaf) for every leaf of the BSP subtree of bspIndex.
    template <typename Fn>
    void forEachLeaf(std::int32_t bspIndex, Fn fn) const;

    MapModel& map_;
    const std::int32_t rowBytes_;
    std::vector<std::int64_t> counts_; // drawable leaf-face references per cluster
    Bits sky_;                         // one bit per cluster
    std::vector<Record> records_;
    std::int32_t root_ = -1;
    std::vector<std::int32_t> inner_; // inner records in post-order
    // After renumbering.
    std::vector<std::int64_t> outCounts_;
};

void Clustering::makeLeaf(std::int32_t record, std::int32_t leafIndex)
{
    const BspLeaf& leaf = map_.leafs[leafIndex];
    if (leaf.cluster < 0)
        return;
    if (std::int32_t(leaf.firstleafface) + leaf.numleaffaces > map_.leaffaces.count())
        illegal();
    std::int64_t drawable = 0;
    bool sky = false;
    for (std::int32_t k = 0; k < leaf.numleaffaces; ++k) {
        const std::uint16_t f = map_.leaffaces[leaf.firstleafface + k];
        if (f >= map_.faces.count() || map_.faces[f].texinfo < 0 || map_.faces[f].texinfo >= map_.texinfo.count())
            illegal();
        const std::int32_t flags = map_.texinfo[map_.faces[f].texinfo].flags;
        // Compilers often flag sky faces no-draw too; the sky shows all the same.
        if (flags & kSurfSky)
            sky = true;
        else if ((flags & kSurfNoDraw) == 0)
            ++drawable;
    }
    if (drawable > 0) {
        records_[record].cluster = leaf.cluster;
        counts_[leaf.cluster] += drawable;
        map_.visibleFaceTotal += static_cast<std::int32_t>(drawable);
    }
    if (sky)
        setBit(sky_.data(), leaf.cluster);
}

void Clustering::combine(std::int32_t record, std::int32_t a, std::int32_t b)
{
    const Record& ra = records_[a];
    const Record& rb = records_[b];
    Record& r = records_[record];
    if (ra.empty())
        r = rb;
    else if (rb.empty())
        r = ra;
    else if (ra.leaf() && rb.leaf() && ra.cluster == rb.cluster)
        r.cluster = ra.cluster;
    else
        r.first = a, r.second = b;
}

void Clustering::buildTree()
{
    map_.visibleFaceTotal = 0;
    if (map_.models.empty())
        return;
    // Depth first without recursion (a hostile tree may be very deep); a node
    // met a second time means the "tree" has cycles or shared subtrees.
    struct Frame {
        std::int32_t bspIndex;
        std::int32_t record;
        std::int32_t firstChild; // record of the first child once built
        int stage;
    };
    std::vector<bool> visited(map_.nodes.size());
    std::vector<Frame> stack{{map_.models[0].headnode, -1, -1, 0}};
    std::int32_t built = -1;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.stage == 0) {
            const std::int32_t x = f.bspIndex;
            if (x >= map_.nodes.count() || (x < 0 && -(std::int64_t(x) + 1) >= map_.leafs.count()))
                illegal();
            f.record = newRecord(x);
            if (x < 0) {
                makeLeaf(f.record, -(x + 1));
                built = f.record;
                stack.pop_back();
                continue;
            }
            if (visited[x])
                illegal();
            visited[x] = true;
            f.stage = 1;
            stack.push_back({map_.nodes[x].children[0], -1, -1, 0});
        } else if (f.stage == 1) {
            f.firstChild = built;
            f.stage = 2;
            const std::int32_t second = map_.nodes[f.bspIndex].children[1];
            stack.push_back({second, -1, -1, 0});
        } else {
            combine(f.record, f.firstChild, built);
            built = f.record;
            stack.pop_back();
        }
    }
    root_ = built;
}

std::vector<std::int32_t> Clustering::postOrder() const
{
    std::vector<std::int32_t> order;
    if (root_ < 0)
        return order;
    // Reversed pre-order with the second child visited first is post-order
    // with the first child first.
    std::vector<std::int32_t> stack{root_};
    while (!stack.empty()) {
        const std::int32_t r = stack.back();
        stack.pop_back();
        order.push_back(r);
        if (!records_[r].leaf()) {
            stack.push_back(records_[r].first);
            stack.push_back(records_[r].second);
        }
    }
    std::reverse(order.begin(), order.end());
    return order;
}

void Clustering::spreadSky()
{
    Bits spread(rowBytes_, 0);
    for (std::int32_t i = 0; i < map_.clusterCount; ++i) {
        const std::uint8_t* row = map_.pvsRow(i);
        for (std::int32_t k = 0; k < rowBytes_; ++k)
            if (row[k] & sky_[k]) {
                setBit(spread.data(), i);
                break;
            }
    }
    sky_ = std::move(spread);
}

void Clustering::computeCosts()
{
    const std::vector<std::int32_t> order = postOrder();
    // Faces visible from each subtree: the union of its clusters' rows, built
    // bottom-up; a child's set is dropped as soon as its parent has it.
    std::vector<Bits> sets(records_.size());
    for (std::int32_t r : order) {
        Record& rec = records_[r];
        Bits set;
        if (rec.leaf()) {
            if (rec.cluster >= 0)
                set.assign(map_.pvsRow(rec.cluster), map_.pvsRow(rec.cluster) + rowBytes_);
            else
                set.assign(rowBytes_, 0);
        } else {
            set = std::move(sets[rec.first]);
            const Bits& other = sets[rec.second];
            for (std::int32_t k = 0; k < rowBytes_; ++k)
                if (other[k])
                    set[k] |= other[k];
            sets[rec.second] = Bits();
            inner_.push_back(r);
        }
        rec.value = visibleFaces(set.data(), rowBytes_);
        sets[r] = std::move(set);
    }

    // Merge cost of each inner record from its own and its children's visible
    // face counts (all read before any is replaced).
    const std::int64_t total = map_.visibleFaceTotal;
    std::vector<std::int64_t> costs(inner_.size());
    for (std::size_t i = 0; i < inner_.size(); ++i) {
        const Record& n = records_[inner_[i]];
        const Record& a = records_[n.first];
        const Record& b = records_[n.second];
        costs[i] = md(unionVolume(map_, a.bspIndex, b.bspIndex), n.value, total)
                   - md(boxVolume(map_, a.bspIndex), a.value, total)
                   - md(boxVolume(map_, b.bspIndex), b.value, total);
    }
    for (std::size_t i = 0; i < inner_.size(); ++i)
        records_[inner_[i]].value = costs[i];
}

void Clustering::mergeRecord(Record& r)
{
    const std::int32_t a = records_[r.first].cluster;
    const std::int32_t b = records_[r.second].cluster;
    std::uint8_t* rowA = map_.pvsRow(a);
    const std::uint8_t* rowB = map_.pvsRow(b);
    for (std::int32_t k = 0; k < rowBytes_; ++k)
        if (rowB[k])
            rowA[k] |= rowB[k];
    for (std::int32_t i = 0; i < map_.clusterCount; ++i) {
        std::uint8_t* row = map_.pvsRow(i);
        if (testBit(row, b)) {
            clearBit(row, b);
            setBit(row, a);
        }
    }
    if (testBit(sky_.data(), b))
        setBit(sky_.data(), a);
    counts_[a] += counts_[b];
    r.first = r.second = -1;
    r.cluster = a;
}

void Clustering::merge(std::int32_t clusterLimit)
{
    const auto n = static_cast<std::int64_t>(inner_.size());
    if (n == 0)
        return;
    std::vector<std::int32_t> sorted = inner_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](std::int32_t x, std::int32_t y) { return records_[x].value < records_[y].value; });
    // Every merge turns an inner record into a leaf, so n merges at most.
    const std::int64_t total = std::min(std::max<std::int64_t>(n - clusterLimit, 0) + 1, n);
    const std::size_t front = static_cast<std::size_t>(total);

    std::vector<bool> present(sorted.size(), true);
    auto tryMerge = [&](std::size_t p) {
        Record& r = records_[sorted[p]];
        if (!present[p] || !records_[r.first].leaf() || !records_[r.second].leaf())
            return false;
        mergeRecord(r);
        present[p] = false;
        return true;
    };
    std::int64_t done = 0;
    while (done < total) {
        bool mergedInFront = false;
        for (std::size_t p = 0; p < front && done < total; ++p)
            if (tryMerge(p))
                ++done, mergedInFront = true;
        if (mergedInFront || done >= total)
            continue;
        bool mergedBehind = false;
        for (std::size_t p = front; p < sorted.size() && !mergedBehind; ++p)
            if (tryMerge(p))
                ++done, mergedBehind = true;
        if (!mergedBehind)
            break; // cannot happen in a tree; stops a loop that would not end
    }
}

template <typename Fn>
void Clustering::forEachLeaf(std::int32_t bspIndex, Fn fn) const
{
    std::vector<std::int32_t> stack{bspIndex};
    while (!stack.empty()) {
        const std::int32_t x = stack.back();
        stack.pop_back();
        if (x < 0) {
            fn(map_.leafs[-(x + 1)]);
        } else {
            stack.push_back(map_.nodes[x].children[1]);
            stack.push_back(map_.nodes[x].children[0]);
        }
    }
}

bool Clustering::renumber()
{
    if (root_ < 0 || records_[root_].empty())
        return false;
    std::vector<std::int32_t> old;
    Table<std::int32_t> roots;
    std::vector<std::int32_t> stack{root_};
    while (!stack.empty()) {
        const Record& r = records_[stack.back()];
        stack.pop_back();
        if (r.leaf()) {
            old.push_back(r.cluster);
            roots.append(r.bspIndex);
        } else {
            stack.push_back(r.second);
            stack.push_back(r.first);
        }
    }

    const auto count = static_cast<std::int32_t>(old.size());
    const std::int32_t bytes = (count + 7) / 8;
    // A huge cluster limit over a map of very many leaves asks for a matrix
    // past what a table can hold; its size must not wrap round.
    if (std::int64_t(count) * bytes > INT32_MAX)
        throwError("Out of memory");
    Table<std::uint8_t> matrix;
    matrix.resize(count * bytes);
    Table<std::uint8_t> sky;
    sky.resize(bytes);
    outCounts_.assign(count, 0);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* oldRow = map_.pvsRow(old[i]);
        std::uint8_t* row = matrix.data() + std::size_t(i) * bytes;
        for (std::int32_t k = 0; k < count; ++k)
            if (testBit(oldRow, old[k]))
                setBit(row, k);
        outCounts_[i] = counts_[old[i]];
        if (testBit(sky_.data(), old[i]))
            setBit(sky.data(), i);
    }
    map_.replaceVisibility(std::move(matrix), count);
    map_.skyClusters = std::move(sky);
    map_.clusterRoots = std::move(roots);

    // Faces take the number of the (last) output cluster whose subtree holds them.
    for (BspFace& face : map_.faces)
        face.lightofs = -1;
    for (std::int32_t i = 0; i < count; ++i)
        forEachLeaf(map_.clusterRoots[i], [&](const BspLeaf& leaf) {
            if (std::int32_t(leaf.firstleafface) + leaf.numleaffaces > map_.leaffaces.count())
                illegal();
            for (std::int32_t k = 0; k < leaf.numleaffaces; ++k) {
                const std::uint16_t f = map_.leaffaces[leaf.firstleafface + k];
                if (f >= map_.faces.count())
                    illegal();
                map_.faces[f].lightofs = i;
            }
        });
    return true;
}

void Clustering::logStatistics(ConversionJob& job)
{
    const std::int32_t count = map_.clusterCount;
    const std::int64_t total = map_.visibleFaceTotal;
    std::int64_t setBits = 0, faceShare = 0, volumes = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* row = map_.pvsRow(i);
        std::int64_t faces = 0;
        forEachBit(row, map_.pvsRowSize(), [&](std::int32_t k) { ++setBits, faces += outCounts_[k]; });
        const std::int64_t volume = boxVolume(map_, map_.clusterRoots[i]);
        faceShare += md(faces, volume, total);
        volumes += volume;
    }
    std::int64_t skyBits = 0;
    for (std::uint8_t b : map_.skyClusters)
        skyBits += std::popcount(b);
    const std::int64_t average = md(setBits, 1000, std::int64_t(count) * count);
    const std::int64_t integral = md(faceShare, 1000, volumes);
    const std::int64_t skyShare = md(skyBits, 1000, count);

    auto tenths = [&](std::int64_t v) -> MessageLog& {
        return job.log.appendInt(v / 10).appendText(".").appendInt(std::abs(v % 10));
    };
    job.log.beginEntry(kInfo)
        .appendText("Visibility optimized successfully.\nThere are ")
        .appendInt(count)
        .appendText(" clusters generated. Average visibility is ");
    tenths(average).appendText("% (average percent of clusters, visible from the given one).\nIntegral visibility is ");
    tenths(integral).appendText("% (average percent of faces, visible from the scene volume). Sky visibility is ");
    tenths(skyShare).appendText("%.");

    if (skyShare == 0 && job.doBackground) {
        job.log.beginEntry(kInfo).appendText("Sky won't import because of zero visibility.");
        job.doBackground = 0;
    }
}

void noVisibility(ConversionJob& job)
{
    job.doVisibility = 0;
    job.log.beginEntry(kError).appendText("Can't optimize visibility - there is no such information in the map.");
}

} // namespace

std::int64_t md(std::int64_t x, std::int64_t y, std::int64_t z)
{
    if (z == 0)
        return 0;
    const __int128 p = static_cast<__int128>(x) * y;
    const bool negative = (p < 0) != (z < 0);
    const __int128 magnitude = p < 0 ? -p : p;
    const __int128 divisor = z < 0 ? -static_cast<__int128>(z) : z;
    const auto q = static_cast<std::int64_t>((magnitude + divisor / 2) / divisor);
    return negative ? -q : q;
}

std::int64_t boxVolume(const BspFile& map, std::int32_t bspIndex) { return volumeOf(boxOf(map, bspIndex)); }

std::int64_t unionVolume(const BspFile& map, std::int32_t a, std::int32_t b)
{
    const Box ba = boxOf(map, a), bb = boxOf(map, b);
    Box u;
    for (int axis = 0; axis < 3; ++axis) {
        u.mins[axis] = std::min(ba.mins[axis], bb.mins[axis]);
        u.maxs[axis] = std::max(ba.maxs[axis], bb.maxs[axis]);
    }
    return volumeOf(u);
}

void clusterVisibility(MapModel& map, ConversionJob& job)
{
    if (map.clusterCount == 0) {
        noVisibility(job);
        return;
    }
    job.setStage("Optimizing visibility...", 1);
    // The map is changed only by renumber, so a cancel seen before it leaves
    // the map as it was.
    Clustering clustering(map);
    clustering.buildTree();
    if (job.cancelled())
        return;
    clustering.spreadSky();
    if (job.cancelled())
        return;
    clustering.computeCosts();
    if (job.cancelled())
        return;
    clustering.merge(job.clusters);
    if (job.cancelled())
        return;
    // A world without a drawable face in any cluster has nothing to cluster.
    if (!clustering.renumber()) {
        noVisibility(job);
        return;
    }
    clustering.logStatistics(job);
}

} // namespace brushlight
