#include "model/FaceOptimizer.h"

#include "input/FaceGeometry.h"
#include "job/ConversionJob.h"
#include "job/LightmapJoins.h"
#include "model/MapModel.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>
#include <functional>

namespace brushlight {

namespace {

// Surface bits two faces must share to merge when their texinfo records differ:
// sky, warp, both translucency bits and no-draw.
constexpr std::int32_t kMergeKindMask = 0xBC;
constexpr float kNormalTolerance = 0.0002f;

bool usesEdge(std::int32_t surfedge, std::int32_t edge) { return surfedge == edge || surfedge == -edge; }

// The edge-side slot a surfedge walks: 2e for +e, 2e + 1 for -e. Worked out
// without a branch, since the signs along a loop follow no pattern a branch
// predictor could learn.
std::size_t sideSlot(std::int32_t surfedge)
{
    const std::int64_t negative = surfedge < 0; // 0 or 1
    const std::int64_t magnitude = (std::int64_t(surfedge) ^ -negative) + negative;
    return static_cast<std::size_t>(2 * magnitude + negative);
}

// Position of the first surfedge of the loop that walks edge, or -1.
std::int32_t findEdge(const std::int32_t* loop, std::int32_t count, std::int32_t edge)
{
    for (std::int32_t i = 0; i < count; ++i)
        if (usesEdge(loop[i], edge))
            return i;
    return -1;
}

// A stretch of surfedges no longer used: the end of the table shrinks, a
// stretch elsewhere goes to the free ranges.
void releaseEdges(BspFile& map, std::int32_t first, std::int32_t count)
{
    if (first + count == map.surfedges.count())
        map.surfedges.truncate(first);
    else
        map.giveBackFreeEdges(first, count);
}

// Face ids merged away, each pointing towards the face that absorbed it.
class FaceUnion {
public:
    explicit FaceUnion(std::int32_t faceCount) : parent_(faceCount) { std::iota(parent_.begin(), parent_.end(), 0); }

    std::int32_t find(std::int32_t face)
    {
        while (parent_[face] != face) {
            parent_[face] = parent_[parent_[face]];
            face = parent_[face];
        }
        return face;
    }
    void absorb(std::int32_t into, std::int32_t absorbed) { parent_[absorbed] = into; }

private:
    std::vector<std::int32_t> parent_;
};

// Faces whose surfedge stretch overlaps another face's. No compiler writes
// them, but a file can; merging such a face would give its stretch back for
// reuse (or cut the table's end off) while the other face still reads it.
std::vector<std::uint8_t> facesSharingSurfedges(const BspFile& map)
{
    std::vector<std::int32_t> order;
    for (std::int32_t i = 0; i < map.faces.count(); ++i)
        if (map.faces[i].numedges > 0)
            order.push_back(i);
    // Compilers write the stretches in face order, so the sort is mostly
    // skipped; faces of one start are all marked, in whichever order.
    const auto byStart = [&](std::int32_t x, std::int32_t y) { return map.faces[x].firstedge < map.faces[y].firstedge; };
    if (!std::is_sorted(order.begin(), order.end(), byStart))
        std::sort(order.begin(), order.end(), byStart);
    // In start order, a stretch overlaps an earlier one when it starts before
    // the furthest end so far, and a later one when the next starts before its end.
    std::vector<std::uint8_t> shared(map.faces.size(), 0);
    std::int64_t furthestEnd = INT64_MIN;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const BspFace& face = map.faces[order[k]];
        const std::int64_t end = std::int64_t(face.firstedge) + face.numedges;
        if (face.firstedge < furthestEnd || (k + 1 < order.size() && map.faces[order[k + 1]].firstedge < end))
            shared[order[k]] = 1;
        furthestEnd = std::max(furthestEnd, end);
    }
    return shared;
}

// The edge-pair passes over the loops of the faces that edge slots name, held
// as linked lists so that a removal costs no shifting and no search. A pass
// checks its edges in ascending order as removeEdgePair would, but an edge is
// checked again only when a removal may have changed its answer: a removal
// changes nothing but the first and last entries of its loop and, for a pair
// inside the loop, the entry before it, whose neighbour is new. Checking only
// those edges gives the same removals in the same order as checking all of
// them on every pass. writeBack stores each changed loop's live entries; what
// lies past a loop's new end is never read.
class EdgePairRemoval {
public:
    EdgePairRemoval(BspFile& map, const std::vector<std::int32_t>& sides);

    // removeEdgePair on the lists: true when a pair of `edge` was removed from
    // `face`'s loop; touched then holds the edges whose answer may have changed.
    bool remove(std::int32_t face, std::int32_t edge, std::vector<std::int32_t>& touched);
    // Puts every changed loop back into surfedges.
    void writeBack();

private:
    struct Loop {
        std::int32_t base = -1; // its first node; -1 for a face no slot names
        std::int32_t head = -1;
        std::int32_t tail = -1;
        std::int32_t length = 0;
        bool changed = false;
    };
    void unlink(Loop& loop, std::int32_t node);

    BspFile& map_;
    std::vector<Loop> loops_;          // per face
    std::vector<std::int32_t> value_;  // per node: its surfedge
    std::vector<std::int32_t> next_;   // per node, -1 at the end
    std::vector<std::int32_t> prev_;   // per node, -1 at the start
    std::vector<std::int32_t> first_;  // per edge: its first node in its slot's face, or -1
};

EdgePairRemoval::EdgePairRemoval(BspFile& map, const std::vector<std::int32_t>& sides)
    : map_(map), loops_(map.faces.size()), first_(map.edges.size(), -1)
{
    for (std::size_t e = 0; e < map.edges.size(); ++e) {
        const std::int32_t face = sides[2 * e];
        if (face < 0 || loops_[face].base >= 0)
            continue;
        const BspFace& f = map.faces[face];
        Loop& loop = loops_[face];
        loop.base = static_cast<std::int32_t>(value_.size());
        loop.length = f.numedges;
        for (std::int32_t i = 0; i < f.numedges; ++i) {
            const std::int32_t node = loop.base + i;
            const std::int32_t s = map.surfedges[f.firstedge + i];
            value_.push_back(s);
            prev_.push_back(i > 0 ? node - 1 : -1);
            next_.push_back(i + 1 < f.numedges ? node + 1 : -1);
            const std::size_t g = static_cast<std::size_t>(s < 0 ? -std::int64_t(s) : s);
            if (sides[2 * g] == face && first_[g] < 0)
                first_[g] = node;
        }
        if (f.numedges > 0)
            loop.head = loop.base, loop.tail = loop.base + f.numedges - 1;
    }
}

void EdgePairRemoval::unlink(Loop& loop, std::int32_t node)
{
    const std::int32_t before = prev_[node], after = next_[node];
    (before >= 0 ? next_[before] : loop.head) = after;
    (after >= 0 ? prev_[after] : loop.tail) = before;
}

bool EdgePairRemoval::remove(std::int32_t face, std::int32_t edge, std::vector<std::int32_t>& touched)
{
    Loop& loop = loops_[face];
    touched.clear();
    std::int32_t a, b; // the pair, in loop order
    if (loop.length >= 2 && usesEdge(value_[loop.head], edge) && value_[loop.head] + value_[loop.tail] == 0) {
        a = loop.head, b = loop.tail;
    } else {
        a = first_[edge];
        if (a < 0 || a == loop.tail || value_[a] + value_[next_[a]] != 0)
            return false;
        b = next_[a];
    }
    const std::int32_t before = a == loop.head ? -1 : prev_[a];
    unlink(loop, a);
    unlink(loop, b);
    loop.length -= 2;
    loop.changed = true;
    auto touch = [&](std::int32_t node) {
        if (node >= 0)
            touched.push_back(value_[node] < 0 ? -value_[node] : value_[node]);
    };
    touch(loop.head);
    touch(loop.tail);
    touch(before);
    return true;
}

void EdgePairRemoval::writeBack()
{
    for (std::size_t face = 0; face < loops_.size(); ++face) {
        Loop& loop = loops_[face];
        if (!loop.changed)
            continue;
        BspFace& f = map_.faces[face];
        std::int32_t* s = map_.surfedges.data() + f.firstedge;
        std::int32_t i = 0;
        for (std::int32_t node = loop.head; node >= 0; node = next_[node])
            s[i++] = value_[node];
        f.numedges = static_cast<std::int16_t>(loop.length);
        f.planenum = kMergedFacePlane;
        loop.changed = false;
    }
}

} // namespace

bool sameNormal(const Vec3& a, const Vec3& b)
{
    if (std::memcmp(a.data(), b.data(), sizeof(Vec3)) == 0)
        return true;
    double squares = 0;
    for (int k = 0; k < 3; ++k) {
        const float d = a[k] - b[k];
        if (std::fabs(d) > kNormalTolerance)
            return false;
        squares += double(d) * d;
    }
    return squares < double(kNormalTolerance) * kNormalTolerance;
}

namespace {

// The loop as the edge pair removal will leave it: into kept (room for count
// + 1 entries), the +g/-g pairs that stand side by side once inner ones are
// gone (the first and the last entry counting as neighbours) taken out, of the
// edges whose slots still name a face. Returns the range [first, end) of kept
// that remains. Kept is a stack: an entry that cancels the top pops it.
std::pair<std::size_t, std::size_t> loopWithoutPairs(const std::int32_t* loop, std::size_t count,
                                                     const std::vector<std::int32_t>& sides, std::int32_t* kept)
{
    const std::int32_t* slots = sides.data();
    auto pair = [slots](std::int32_t s, std::int32_t t) {
        return s == -t && slots[2 * std::size_t(s < 0 ? -std::int64_t(s) : s)] >= 0;
    };
    // Below the first entry lies INT32_MIN, which no surfedge cancels (a
    // surfedge's magnitude is below the edge count), so that the top needs no
    // test for an empty stack.
    std::int32_t* top = kept;
    *top = INT32_MIN;
    for (const std::int32_t* s = loop; s != loop + count; ++s) {
        if (pair(*top, *s))
            --top;
        else
            *++top = *s;
    }
    std::size_t first = 1, end = static_cast<std::size_t>(top - kept) + 1;
    while (end - first >= 2 && pair(kept[first], kept[end - 1]))
        ++first, --end;
    return {first, end};
}

// A corner's position by its bits (-0 as 0), so that no two vertex records at
// one point pass for two corners and NaN compares like any value.
std::array<std::uint32_t, 3> pointBits(const Vec3& p)
{
    std::array<std::uint32_t, 3> bits;
    for (int c = 0; c < 3; ++c) {
        const float v = p[c] + 0.0f;
        std::memcpy(&bits[c], &v, sizeof v);
    }
    return bits;
}

// The joined loop of faces a and b across edge into loop (resized to it): a's
// loop from just after the edge round to just before it, then b's likewise.
// False when the edge is missing from either or the loop would not fit a
// face's edge count.
bool joinedLoop(const BspFile& map, std::int32_t a, std::int32_t b, std::int32_t edge, std::vector<std::int32_t>& loop)
{
    const BspFace& faceA = map.faces[a];
    const BspFace& faceB = map.faces[b];
    const std::int32_t nA = faceA.numedges, nB = faceB.numedges;
    const std::int32_t* loopA = map.surfedges.data() + faceA.firstedge;
    const std::int32_t* loopB = map.surfedges.data() + faceB.firstedge;
    const std::int32_t i = findEdge(loopA, nA, edge);
    const std::int32_t j = findEdge(loopB, nB, edge);
    if (nA + nB - 2 > INT16_MAX || i < 0 || j < 0)
        return false;
    loop.resize(static_cast<std::size_t>(nA + nB - 2));
    std::int32_t* out = loop.data();
    out = std::copy(loopA + i + 1, loopA + nA, out);
    out = std::copy(loopA, loopA + i, out);
    out = std::copy(loopB + j + 1, loopB + nB, out);
    std::copy(loopB, loopB + j, out);
    return true;
}

// Puts the joined loop of a and b in place: a free stretch of surfedges or the
// table's end; the old stretches are released.
void placeJoinedLoop(BspFile& map, std::int32_t a, std::int32_t b, const std::vector<std::int32_t>& loop)
{
    BspFace& faceA = map.faces[a];
    BspFace& faceB = map.faces[b];
    const auto n = static_cast<std::int32_t>(loop.size());
    std::int32_t start = map.takeFreeEdges(n);
    if (start < 0) {
        start = map.surfedges.count();
        map.surfedges.resize(start + n);
    }
    std::copy(loop.begin(), loop.end(), map.surfedges.data() + start);

    releaseEdges(map, faceA.firstedge, faceA.numedges);
    releaseEdges(map, faceB.firstedge, faceB.numedges);
    faceA.firstedge = start;
    faceA.numedges = static_cast<std::int16_t>(n);
    faceA.planenum = kMergedFacePlane;
    faceB.numedges = 0;
}

// mergeFaces for a whole stage: the same merges, with its working lists kept
// from one merge to the next and the repeated-point test done without
// sorting. Each side of each edge gets the number of the point its walk starts
// at (vertex records at one point share it) once; a loop visits a point twice
// when a point's stamp already holds the current loop's number.
class FaceMerger {
public:
    explicit FaceMerger(const BspFile& map) : startPoint_(2 * map.edges.size()), stamp_(map.vertexes.size(), 0)
    {
        // Points numbered through an open-addressing table of their bits
        // (a probe takes a slot's bits from its vertex record again: cheaper
        // than keeping a copy of every record's bits).
        const std::size_t vertexCount = map.vertexes.size();
        std::vector<std::int32_t> pointOf(vertexCount);
        std::size_t capacity = 16;
        while (capacity < 2 * vertexCount)
            capacity *= 2;
        std::vector<std::int32_t> slots(capacity, -1); // a vertex record at the slot's point
        std::int32_t points = 0;
        for (std::size_t v = 0; v < vertexCount; ++v) {
            const std::array<std::uint32_t, 3> bits = pointBits(map.vertexes[static_cast<std::int32_t>(v)]);
            std::uint64_t hash = bits[0] * 0x9E3779B97F4A7C15ull;
            hash = (hash ^ bits[1]) * 0xC2B2AE3D27D4EB4Full;
            hash = (hash ^ bits[2]) * 0x165667B19E3779F9ull;
            std::size_t slot = static_cast<std::size_t>(hash >> 32) & (capacity - 1);
            while (slots[slot] >= 0 && pointBits(map.vertexes[slots[slot]]) != bits)
                slot = (slot + 1) & (capacity - 1);
            if (slots[slot] < 0) {
                slots[slot] = static_cast<std::int32_t>(v);
                pointOf[v] = points++;
            } else {
                pointOf[v] = pointOf[slots[slot]];
            }
        }
        for (std::int32_t e = 0; e < map.edges.count(); ++e) {
            startPoint_[2 * std::size_t(e)] = pointOf[map.edges[e].v[0]];     // walked as +e
            startPoint_[2 * std::size_t(e) + 1] = pointOf[map.edges[e].v[1]]; // walked as -e
        }
    }

    bool merge(BspFile& map, std::int32_t a, std::int32_t b, std::int32_t edge, const std::vector<std::int32_t>& sides)
    {
        if (!joinedLoop(map, a, b, edge, loop_))
            return false;
        if (kept_.size() <= loop_.size())
            kept_.resize(loop_.size() + 1);
        const auto [first, end] = loopWithoutPairs(loop_.data(), loop_.size(), sides, kept_.data());
        if (end - first < 3)
            return false;
        if (++loopNumber_ == 0) { // after 2^32 loops the stamps start again
            std::fill(stamp_.begin(), stamp_.end(), 0);
            loopNumber_ = 1;
        }
        for (std::size_t k = first; k < end; ++k) {
            const std::int32_t s = kept_[k];
            std::uint32_t& stamp = stamp_[startPoint_[sideSlot(s)]];
            if (stamp == loopNumber_)
                return false;
            stamp = loopNumber_;
        }
        placeJoinedLoop(map, a, b, loop_);
        return true;
    }

private:
    std::vector<std::int32_t> startPoint_; // per edge side, as the edge-side slots
    std::vector<std::uint32_t> stamp_;     // per point: the last loop that visited it
    std::uint32_t loopNumber_ = 0;
    std::vector<std::int32_t> loop_, kept_;
};

// Lit faces merge only where the merged face can have one lightmap on which
// every corner keeps its own sample: both lit, one texinfo (the same texture
// axes put both sample grids on one lattice) and the same style drawn as a
// layer. The plane is tested for every merge.
bool litFacesMayMerge(const ConversionJob& job, const BspFace& fa, const BspFace& fb)
{
    const LightmapJoins* light = job.lightmapJoins.get();
    if (!light || fa.lightmap < 0 || fb.lightmap < 0 || fa.texinfo != fb.texinfo)
        return false;
    const std::int32_t count = light->lightmapCount();
    if (fa.lightmap >= count || fb.lightmap >= count)
        return false;
    return light->lightmapLayerStyle(fa.lightmap) == light->lightmapLayerStyle(fb.lightmap);
}

// The lit faces joined by edges still open make groups; a merged face's
// lightmap covers at most its group's union of extents. A group whose union
// is larger than a page keeps all of its lit faces apart.
void refuseLightmapsLargerThanAPage(const BspFile& map, const LightmapJoins& light, std::vector<std::int32_t>& sides)
{
    FaceUnion groups(map.faces.count());
    auto litEdge = [&](std::size_t e) {
        return sides[2 * e] >= 0 && map.faces[sides[2 * e]].lightmap >= 0;
    };
    bool any = false;
    for (std::size_t e = 0; e < map.edges.size(); ++e)
        if (litEdge(e)) {
            const std::int32_t a = groups.find(sides[2 * e]), b = groups.find(sides[2 * e + 1]);
            if (a != b)
                groups.absorb(a, b);
            any = true;
        }
    if (!any)
        return;
    std::vector<LightmapBounds> bounds(map.faces.size(), {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN});
    for (std::int32_t f = 0; f < map.faces.count(); ++f) {
        if (map.faces[f].lightmap < 0 || map.faces[f].lightmap >= light.lightmapCount())
            continue;
        const LightmapBounds e = light.lightmapBounds(map.faces[f].lightmap);
        LightmapBounds& b = bounds[groups.find(f)];
        b.s0 = std::min(b.s0, e.s0);
        b.t0 = std::min(b.t0, e.t0);
        b.s1 = std::max(b.s1, e.s1);
        b.t1 = std::max(b.t1, e.t1);
    }
    for (std::size_t e = 0; e < map.edges.size(); ++e)
        if (litEdge(e)) {
            const LightmapBounds& b = bounds[groups.find(sides[2 * e])];
            if (!light.fitsPage(b.s1 - b.s0, b.t1 - b.t0))
                sides[2 * e] = sides[2 * e + 1] = -1;
        }
}

} // namespace

bool isSimpleLoop(const BspFile& map, const std::vector<std::int32_t>& loop, const std::vector<std::int32_t>& sides)
{
    std::vector<std::int32_t> kept(loop.size() + 1);
    const auto [first, end] = loopWithoutPairs(loop.data(), loop.size(), sides, kept.data());
    if (end - first < 3)
        return false;
    std::vector<std::array<std::uint32_t, 3>> corners;
    corners.reserve(end - first);
    for (std::size_t k = first; k < end; ++k)
        corners.push_back(pointBits(map.vertexes[surfedgeVertex(map, kept[k])]));
    std::sort(corners.begin(), corners.end());
    return std::adjacent_find(corners.begin(), corners.end()) == corners.end();
}

bool mergeFaces(BspFile& map, std::int32_t a, std::int32_t b, std::int32_t edge, const std::vector<std::int32_t>& sides)
{
    std::vector<std::int32_t> loop;
    if (!joinedLoop(map, a, b, edge, loop) || !isSimpleLoop(map, loop, sides))
        return false;
    placeJoinedLoop(map, a, b, loop);
    return true;
}

bool removeEdgePair(BspFile& map, std::int32_t face, std::int32_t edge)
{
    BspFace& f = map.faces[face];
    const std::int32_t k = f.numedges;
    std::int32_t* s = map.surfedges.data() + f.firstedge;
    if (k >= 2 && usesEdge(s[0], edge) && s[0] + s[k - 1] == 0) {
        std::memmove(s, s + 1, (k - 2) * sizeof(std::int32_t));
    } else {
        // An occurrence in the last place has no later neighbour: the pair
        // that wraps round to the first place is the case above.
        const std::int32_t p = findEdge(s, k, edge);
        if (p < 0 || p == k - 1 || s[p] + s[p + 1] != 0)
            return false;
        std::memmove(s + p, s + p + 2, (k - p - 2) * sizeof(std::int32_t));
    }
    f.numedges = static_cast<std::int16_t>(k - 2);
    f.planenum = kMergedFacePlane;
    return true;
}

std::vector<std::int32_t> screenedEdgeSides(const BspFile& map, const ConversionJob& job)
{
    std::vector<std::int32_t> sides(2 * static_cast<std::size_t>(map.edges.count()), -1);
    for (std::int32_t i = 0; i < map.faces.count(); ++i) {
        const BspFace& face = map.faces[i];
        for (std::int32_t k = 0; k < face.numedges; ++k) {
            const std::int32_t s = map.surfedges[face.firstedge + k];
            sides[sideSlot(s)] = i;
        }
    }

    // Most faces reach the normal test, so all normals are worked out at once
    // in face order (the corners are read in the order they are stored)
    // rather than checking for each test whether its faces have one yet.
    std::vector<Vec3> normals(map.faces.size());
    for (std::int32_t i = 0; i < map.faces.count(); ++i)
        facePlane(map, i, normals[static_cast<std::size_t>(i)]);
    const std::vector<std::uint8_t> shared = facesSharingSurfedges(map);

    for (std::size_t e = 0; e < map.edges.size(); ++e) {
        const std::int32_t a = sides[2 * e], b = sides[2 * e + 1];
        bool keep = a >= 0 && b >= 0 && !shared[a] && !shared[b];
        if (keep) {
            const BspFace& fa = map.faces[a];
            const BspFace& fb = map.faces[b];
            if (fa.texinfo != fb.texinfo
                && (job.doTextures
                    || ((map.texinfo[fa.texinfo].flags ^ map.texinfo[fb.texinfo].flags) & kMergeKindMask) != 0))
                keep = false;
            else if (job.doVisibility && fa.lightofs != fb.lightofs)
                keep = false;
            else if ((fa.lightmap >= 0 || fb.lightmap >= 0) && !litFacesMayMerge(job, fa, fb))
                keep = false;
            else if (!sameNormal(normals[std::size_t(a)], normals[std::size_t(b)]))
                keep = false;
        }
        if (!keep)
            sides[2 * e] = sides[2 * e + 1] = -1;
    }
    if (job.lightmapJoins)
        refuseLightmapsLargerThanAPage(map, *job.lightmapJoins, sides);
    return sides;
}

void joinMergedLightmaps(const BspFile& map, ConversionJob& job, const std::function<std::int32_t(std::int32_t)>& holder)
{
    if (!job.lightmapJoins)
        return;
    for (std::int32_t f = 0; f < map.faces.count(); ++f) {
        const std::int32_t into = holder(f);
        if (into != f && map.faces[f].lightmap >= 0)
            job.lightmapJoins->joinLightmaps(map.faces[into].lightmap, map.faces[f].lightmap);
    }
}

bool removeEdgePairs(BspFile& map, std::vector<std::int32_t>& sides, const ConversionJob& job)
{
    EdgePairRemoval removal(map, sides);
    // Each pass checks its edges in ascending order, each edge at most once
    // (queued marks it): 1 in this pass, 2 in the next, 3 in both. A pass is
    // a sorted list and, for the few edges a removal adds to the pass itself,
    // a min-heap; the next edge is the smaller of the two fronts.
    std::vector<std::int32_t> pass, added, nextPass;
    std::vector<std::uint8_t> queued(map.edges.size(), 0);
    for (std::size_t e = 0; e < map.edges.size(); ++e)
        if (sides[2 * e] >= 0) {
            pass.push_back(static_cast<std::int32_t>(e)); // ascending
            queued[e] = 1;
        }
    const auto later = std::greater<std::int32_t>();
    std::vector<std::int32_t> touched;
    while (!pass.empty()) {
        if (job.cancelled()) {
            removal.writeBack();
            return false;
        }
        std::size_t next = 0;
        while (next < pass.size() || !added.empty()) {
            std::int32_t e;
            if (!added.empty() && (next == pass.size() || added.front() < pass[next])) {
                std::pop_heap(added.begin(), added.end(), later);
                e = added.back();
                added.pop_back();
            } else {
                e = pass[next++];
            }
            queued[e] &= ~1;
            if (sides[2 * std::size_t(e)] < 0 || !removal.remove(sides[2 * std::size_t(e)], e, touched))
                continue;
            sides[2 * std::size_t(e)] = sides[2 * std::size_t(e) + 1] = -1;
            // An edge later in this pass is checked in it; one already passed, in the next pass.
            for (std::int32_t g : touched) {
                if (sides[2 * std::size_t(g)] < 0)
                    continue;
                if (g > e) {
                    if (!(queued[g] & 1)) {
                        queued[g] |= 1;
                        added.push_back(g);
                        std::push_heap(added.begin(), added.end(), later);
                    }
                } else if (!(queued[g] & 2)) {
                    queued[g] |= 2;
                    nextPass.push_back(g);
                }
            }
        }
        std::swap(pass, nextPass);
        nextPass.clear();
        std::sort(pass.begin(), pass.end());
        for (std::int32_t g : pass)
            queued[g] = 1;
    }
    removal.writeBack();
    return true;
}

void finishFaceOptimization(MapModel& map, ConversionJob& job)
{
    map.surfedges.shrinkToFit();
    map.clearFreeEdges();

    std::int64_t before = 0, after = 0;
    for (BspModel& model : map.models) {
        before += model.numfaces;
        for (std::int32_t i = 0; i < model.numfaces;) {
            BspFace& face = map.faces[model.firstface + i];
            if (face.numedges < 3) {
                face = map.faces[model.firstface + model.numfaces - 1];
                --model.numfaces;
            } else {
                ++i;
            }
        }
        after += model.numfaces;
    }
    if (after < before)
        job.log.beginEntry(kInfo)
            .appendText("Face count reduced from ")
            .appendInt(before)
            .appendText(" to ")
            .appendInt(after)
            .appendText(" (on ")
            .appendInt((before - after) * 100 / before)
            .appendText("%).");
}

void optimizeFaces(MapModel& map, ConversionJob& job)
{
    job.setStage("Optimizing faces...", map.edges.count());
    std::vector<std::int32_t> sides = screenedEdgeSides(map, job);

    // A slot keeps the face id it was given; the face that now holds that
    // face's edges is its representative in the union.
    FaceUnion merged(map.faces.count());
    FaceMerger merger(map);
    // The steps are counted here and handed to the job in batches, one
    // shared counter update per batch instead of one per edge.
    constexpr std::int32_t kStepBatch = 1024;
    std::int32_t steps = 0;
    for (std::size_t e = 0; e < map.edges.size(); ++e) {
        std::int32_t a = sides[2 * e], b = sides[2 * e + 1];
        if (a >= 0 && b >= 0) {
            a = merged.find(a);
            b = merged.find(b);
            if (a != b) {
                if (merger.merge(map, a, b, static_cast<std::int32_t>(e), sides))
                    merged.absorb(a, b);
                sides[2 * e] = sides[2 * e + 1] = -1;
                if (job.cancelled()) {
                    job.addSteps(steps);
                    return;
                }
            }
        }
        if (++steps == kStepBatch) {
            job.addSteps(steps);
            steps = 0;
        }
    }
    job.addSteps(steps);
    for (std::int32_t& side : sides)
        if (side >= 0)
            side = merged.find(side);
    joinMergedLightmaps(map, job, [&](std::int32_t f) { return merged.find(f); });

    if (removeEdgePairs(map, sides, job))
        finishFaceOptimization(map, job);
}

} // namespace brushlight
