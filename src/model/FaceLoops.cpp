/*
 * Joins faces across a shared edge while holding their boundaries as rings of linked nodes, one
 * node per surfedge, so that a join relinks a few nodes instead of copying edge lists. Each loop
 * has two rings over the same nodes: the loop as written, and a cut one without the neighbouring
 * pairs that run along an edge and straight back. The constructor builds both and an index of
 * nodes by point. join changes the cut ring under a log, tests it, and either rolls it back or
 * relinks the written ring too. A joined face's surfedges are filled in only by writeBack, which
 * has to run before anything reads them.
 */
#include "model/FaceLoops.h"

#include "input/BspFile.h"
#include "model/FaceUnion.h"

#include <climits>
#include <cstring>

namespace brushlight {

namespace {

// A stretch of surfedges no longer used: the end of the table shrinks, a
// stretch elsewhere goes to the free ranges.
void releaseEdges(BspFile& map, std::int32_t first, std::int32_t count)
{
    if (first + count == map.surfedges.count())
        map.surfedges.truncate(first);
    else
        map.giveBackFreeEdges(first, count);
}

std::size_t edgeOf(std::int32_t surfedge)
{
    // Widened before the negation, since the lowest 32-bit value has no positive counterpart.
    return static_cast<std::size_t>(surfedge < 0 ? -std::int64_t(surfedge) : surfedge);
}

// Whether two neighbouring surfedges are a pair that the edge pair removal
// takes out: +g and -g of an edge whose slot still names a face.
bool cancels(std::int32_t s, std::int32_t t, const std::vector<std::int32_t>& sides)
{
    return s == -t && sides[2 * edgeOf(s)] >= 0;
}

} // namespace

std::array<std::uint32_t, 3> pointBits(const Vec3& p)
{
    std::array<std::uint32_t, 3> bits;
    for (int c = 0; c < 3; ++c) {
        // Adding +0 turns -0 into +0, so that two equal points always give equal bits.
        const float v = p[c] + 0.0f;
        std::memcpy(&bits[c], &v, sizeof v);
    }
    return bits;
}

// Makes room for the n surfedges of the joined face and returns where they start; the caller fills
// them. n has to fit the face's 16-bit edge count. Face b stays in the table without edges, so the
// other faces keep their indexes.
std::int32_t placeJoinedFace(BspFile& map, std::int32_t a, std::int32_t b, std::int32_t n)
{
    BspFace& faceA = map.faces[a];
    BspFace& faceB = map.faces[b];
    // Taken before the old stretches are released, so the new one overlaps neither of them.
    std::int32_t start = map.takeFreeEdges(n);
    if (start < 0) {
        start = map.surfedges.count();
        map.surfedges.resize(start + n);
    }
    releaseEdges(map, faceA.firstedge, faceA.numedges);
    releaseEdges(map, faceB.firstedge, faceB.numedges);
    faceA.firstedge = start;
    faceA.numedges = static_cast<std::int16_t>(n);
    faceA.planenum = kMergedFacePlane;
    faceB.numedges = 0;
    return start;
}

FaceLoops::FaceLoops(const BspFile& map, const std::vector<std::int32_t>& sides)
    : sideNode_(sides.size(), -1), loops_(map.faces.size())
{
    // Only faces that sides names get nodes; the loops of the others stay empty. Counting the
    // nodes first gives the arrays their final size, which matters later: the undo log points
    // straight at their elements, so they must not be reallocated.
    std::vector<std::uint8_t> named(map.faces.size(), 0);
    std::size_t nodeCount = 0;
    for (const std::int32_t face : sides)
        if (face >= 0 && !named[face]) {
            named[face] = 1;
            nodeCount += static_cast<std::size_t>(map.faces[face].numedges);
        }
    letter_.resize(nodeCount);
    face_.resize(nodeCount);
    point_.resize(nodeCount);
    next_.resize(nodeCount);
    prev_.resize(nodeCount);
    cutNext_.assign(nodeCount, -1);
    cutPrev_.resize(nodeCount);

    // Points numbered through an open-addressing table of their bits, only
    // for the vertexes the loops start their walks at (a probe takes a
    // slot's bits from its vertex record again).
    std::vector<std::int32_t> pointOf(map.vertexes.size(), -1);
    // A power of two, so that a mask can wrap the slot number, and at least twice the node count,
    // so that a probe always meets an empty slot: 100 nodes get 256 slots.
    std::size_t capacity = 16;
    while (capacity < 2 * nodeCount)
        capacity *= 2;
    std::vector<std::int32_t> slots(capacity, -1); // a vertex record at the slot's point
    std::int32_t points = 0;
    auto number = [&](std::int32_t v) {
        if (pointOf[v] >= 0)
            return pointOf[v];
        const std::array<std::uint32_t, 3> bits = pointBits(map.vertexes[v]);
        std::uint64_t hash = bits[0] * 0x9E3779B97F4A7C15ull;
        hash = (hash ^ bits[1]) * 0xC2B2AE3D27D4EB4Full;
        hash = (hash ^ bits[2]) * 0x165667B19E3779F9ull;
        std::size_t slot = static_cast<std::size_t>(hash >> 32) & (capacity - 1);
        while (slots[slot] >= 0 && pointBits(map.vertexes[slots[slot]]) != bits)
            slot = (slot + 1) & (capacity - 1);
        if (slots[slot] < 0) {
            slots[slot] = v;
            pointOf[v] = points++;
        } else {
            // Another vertex record already stands at the same coordinates, so both share one
            // point number.
            pointOf[v] = pointOf[slots[slot]];
        }
        return pointOf[v];
    };

    std::vector<std::int32_t> stack;
    std::int32_t node = 0;
    for (std::int32_t f = 0; f < map.faces.count(); ++f) {
        if (!named[f])
            continue;
        const BspFace& face = map.faces[f];
        const std::int32_t base = node, n = face.numedges;
        Loop& loop = loops_[f];
        loop.head = base;
        stack.clear();
        for (std::int32_t i = 0; i < n; ++i, ++node) {
            const std::int32_t s = map.surfedges[face.firstedge + i];
            letter_[node] = s;
            face_[node] = f;
            // The corner a surfedge starts at: a negative one runs its edge backwards, from v[1].
            point_[node] = number(s > 0 ? map.edges[s].v[0] : map.edges[-s].v[1]);
            next_[node] = i + 1 < n ? node + 1 : base;
            prev_[node] = i > 0 ? node - 1 : base + n - 1;
            const std::size_t g = edgeOf(s);
            if (sides[2 * g] >= 0) {
                // Each direction of an edge has one slot, so surfedge -7 goes to slot 15. A second
                // node with the same direction leaves the slot ambiguous, which clears usable_.
                std::int32_t& side = sideNode_[s > 0 ? 2 * g : 2 * g + 1];
                if (side >= 0)
                    usable_ = false;
                side = node;
            }
            // The cancelled loop: a stack whose top a cancelling node pops.
            if (!stack.empty() && cancels(letter_[stack.back()], s, sides))
                stack.pop_back();
            else
                stack.push_back(node);
        }
        // The stack saw the loop as a line, so pairs across its two ends are still there. With 5,
        // 3, 4, -5 the first and last are neighbours in the ring, and trimming them leaves 3, 4.
        std::size_t first = 0, end = stack.size();
        while (end - first >= 2 && cancels(letter_[stack[first]], letter_[stack[end - 1]], sides))
            ++first, --end;
        // Only the nodes left are linked; the cancelled ones keep cutNext_ at -1, which marks them
        // as out of the ring.
        for (std::size_t k = first; k < end; ++k) {
            cutNext_[stack[k]] = stack[k + 1 < end ? k + 1 : first];
            cutPrev_[stack[k]] = stack[k > first ? k - 1 : end - 1];
        }
        loop.cutCount = static_cast<std::int32_t>(end - first);
        loop.anchor = end > first ? stack[first] : -1;
    }

    // A counting sort of the nodes by point: the counts, stored one place up, become start
    // positions by summing. Nodes at points 0, 1, 0 give starts 0, 2, 3 and the node order 0, 2,
    // 1.
    pointFirst_.assign(static_cast<std::size_t>(points) + 1, 0);
    for (const std::int32_t p : point_)
        ++pointFirst_[p + 1];
    for (std::size_t p = 1; p < pointFirst_.size(); ++p)
        pointFirst_[p] += pointFirst_[p - 1];
    pointNodes_.resize(nodeCount);
    std::vector<std::int32_t> fill(pointFirst_.begin(), pointFirst_.end() - 1);
    for (std::size_t k = 0; k < nodeCount; ++k)
        pointNodes_[fill[point_[k]]++] = static_cast<std::int32_t>(k);

    stamp_.assign(static_cast<std::size_t>(points), 0);
    for (Loop& loop : loops_)
        if (loop.anchor >= 0)
            loop.repeatsAPoint = visitsAPointTwice(loop.anchor, loop.cutCount);
}

// Walks count nodes of the cut ring, stamping each point with this check's number. A point that
// already bears the number was met earlier in the same walk, and no stamps need clearing between
// checks.
bool FaceLoops::visitsAPointTwice(std::int32_t anchor, std::int32_t count)
{
    if (++checkNumber_ == 0) { // after 2^32 checks the stamps start again
        std::fill(stamp_.begin(), stamp_.end(), 0);
        checkNumber_ = 1;
    }
    std::int32_t node = anchor;
    for (std::int32_t k = 0; k < count; ++k, node = cutNext_[node]) {
        std::uint32_t& stamp = stamp_[point_[node]];
        if (stamp == checkNumber_)
            return true;
        stamp = checkNumber_;
    }
    return false;
}

// Removes the pair u and its successor, then goes on outwards, as the removal makes new
// neighbours: from 5 in 3, 5, -5, -3 both pairs go. Returns a node still in the ring, or -1 when
// nothing is left.
std::int32_t FaceLoops::cancelFrom(std::int32_t u, std::int32_t& count, const std::vector<std::int32_t>& sides)
{
    std::int32_t v = cutNext_[u];
    while (count >= 2 && u != v && cancels(letter_[u], letter_[v], sides)) {
        count -= 2;
        const std::int32_t before = cutPrev_[u], after = cutNext_[v];
        set(cutNext_[u], -1);
        set(cutNext_[v], -1);
        // The pair was the whole ring, so before and after are the removed nodes themselves;
        // linking them would bring them back.
        if (count == 0)
            return -1;
        set(cutNext_[before], after);
        set(cutPrev_[after], before);
        u = before;
        v = after;
    }
    return u;
}

void FaceLoops::undo()
{
    // Newest first: a slot may have been changed more than once in a join, and its oldest value
    // must be the last one put back.
    for (std::size_t k = log_.size(); k-- > 0;)
        *log_[k].slot = log_[k].old;
    log_.clear();
}

bool FaceLoops::join(BspFile& map, std::int32_t a, std::int32_t b, std::int32_t edge,
                     const std::vector<std::int32_t>& sides, FaceUnion& groups)
{
    // Both loops without the two sides of the shared edge: two quads give 4 + 4 - 2 = 6. Face a
    // has to hold the edge's forward side and b its reverse. A side already cancelled out of its
    // cut ring refuses the join.
    const std::int32_t n = map.faces[a].numedges + map.faces[b].numedges - 2;
    const std::int32_t eA = sideNode_[2 * std::size_t(edge)], eB = sideNode_[2 * std::size_t(edge) + 1];
    if (n > INT16_MAX || eA < 0 || eB < 0 || !alive(eA) || !alive(eB))
        return false;
    Loop& loopA = loops_[a];
    Loop& loopB = loops_[b];

    // The smaller cancelled loop's nodes, whose points the other must not visit.
    const bool probeA = loopA.cutCount <= loopB.cutCount;
    // Looking up only the smaller loop's points is enough when neither loop repeats a point by
    // itself; otherwise the whole joined ring is walked.
    const bool probing = !loopA.repeatsAPoint && !loopB.repeatsAPoint;
    probe_.clear();
    if (probing) {
        const Loop& small = probeA ? loopA : loopB;
        std::int32_t node = small.anchor;
        for (std::int32_t k = 0; k < small.cutCount; ++k, node = cutNext_[node])
            probe_.push_back(node);
    }

    // The cancelled loops spliced at the shared edge: a's from after it round
    // to before it, then b's likewise; where they meet, pairs may cancel.
    log_.clear();
    std::int32_t count = loopA.cutCount + loopB.cutCount - 2;
    const std::int32_t beforeA = cutPrev_[eA], afterA = cutNext_[eA];
    const std::int32_t beforeB = cutPrev_[eB], afterB = cutNext_[eB];
    // False when the shared edge is the only node in the cut ring, which then adds nothing to the
    // joined one.
    const bool restA = afterA != eA, restB = afterB != eB;
    set(cutNext_[eA], -1);
    set(cutNext_[eB], -1);
    auto link = [&](std::int32_t from, std::int32_t to) {
        set(cutNext_[from], to);
        set(cutPrev_[to], from);
    };
    std::int32_t meet[2] = {-1, -1};
    if (restA && restB) {
        link(beforeA, afterB);
        link(beforeB, afterA);
        meet[0] = beforeA, meet[1] = beforeB;
    } else if (restA) {
        link(beforeA, afterA);
        meet[0] = beforeA;
    } else if (restB) {
        link(beforeB, afterB);
        meet[0] = beforeB;
    }
    std::int32_t anchor = -1;
    // Cancelling from the first seam may have eaten the node at the second, so a node no longer in
    // the ring is skipped. The anchor ends up on a node that survived.
    for (const std::int32_t node : meet)
        if (node >= 0 && alive(node))
            anchor = cancelFrom(node, count, sides);

    bool simple = count >= 3;
    if (simple && !probing) {
        simple = !visitsAPointTwice(anchor, count);
    } else if (simple) {
        // Each loop alone visits a point at most once: a point twice means
        // one of the small loop's corners that is left is one of the other's.
        const std::int32_t other = probeA ? b : a;
        for (std::size_t k = 0; simple && k < probe_.size(); ++k) {
            const std::int32_t node = probe_[k];
            if (!alive(node))
                continue;
            const std::int32_t p = point_[node];
            // face_ still names the face a node was read from, so groups translates it to the face
            // that now holds it. Earlier joins must therefore be recorded in groups by the caller,
            // as join only asks it.
            for (std::int32_t i = pointFirst_[p]; i < pointFirst_[p + 1]; ++i) {
                const std::int32_t m = pointNodes_[i];
                if (m != node && alive(m) && groups.find(face_[m]) == other) {
                    simple = false;
                    break;
                }
            }
        }
    }
    if (!simple) {
        // Only the cut rings have changed so far, so the log restores everything.
        undo();
        return false;
    }
    log_.clear();

    // The loop as written: a's from after the edge round to before it, then b's.
    const std::int32_t head = next_[eA] != eA ? next_[eA] : next_[eB] != eB ? next_[eB] : -1;
    // Read before splicing, which overwrites these links.
    const std::int32_t wBeforeA = prev_[eA], wAfterA = next_[eA], wBeforeB = prev_[eB], wAfterB = next_[eB];
    auto splice = [&](std::int32_t from, std::int32_t to) {
        next_[from] = to;
        prev_[to] = from;
    };
    if (wAfterA != eA && wAfterB != eB) {
        splice(wBeforeA, wAfterB);
        splice(wBeforeB, wAfterA);
    } else if (wAfterA != eA) {
        splice(wBeforeA, wAfterA);
    } else if (wAfterB != eB) {
        splice(wBeforeB, wAfterB);
    }
    loopA.head = head;
    loopA.anchor = anchor;
    loopA.cutCount = count;
    loopA.repeatsAPoint = false;
    loopA.joined = true;
    // The nodes of b live on in a's rings, and sideNode_ still finds them by edge for later joins.
    loopB = Loop{};
    placeJoinedFace(map, a, b, n);
    return true;
}

void FaceLoops::writeBack(BspFile& map)
{
    for (std::size_t f = 0; f < loops_.size(); ++f) {
        Loop& loop = loops_[f];
        if (!loop.joined)
            continue;
        // Cleared so that another call writes only the faces joined since this one.
        loop.joined = false;
        const BspFace& face = map.faces[static_cast<std::int32_t>(f)];
        std::int32_t* out = map.surfedges.data() + face.firstedge;
        std::int32_t node = loop.head;
        // The walk follows the written ring, whose length is the numedges that placeJoinedFace
        // set.
        for (std::int32_t k = 0; k < face.numedges; ++k, node = next_[node])
            out[k] = letter_[node];
    }
}

} // namespace brushlight
