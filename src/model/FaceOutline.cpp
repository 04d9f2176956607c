#include "model/FaceOutline.h"

#include "input/FaceGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace brushlight {

namespace {

using Point3 = std::array<double, 3>;

struct Point2 {
    double u, v;
};

Point3 minus(const Point3& a, const Point3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Point3& a, const Point3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double cross(const Point2& a, const Point2& b, const Point2& c) // (b - a) x (c - b)
{
    return (b.u - a.u) * (c.v - b.v) - (b.v - a.v) * (c.u - b.u);
}
double squaredDistance(const Point2& a, const Point2& b)
{
    const double du = b.u - a.u, dv = b.v - a.v;
    return du * du + dv * dv;
}
double distance(const Point2& a, const Point2& b) { return std::sqrt(squaredDistance(a, b)); }
bool samePlace(const Point2& a, const Point2& b) { return a.u == b.u && a.v == b.v; }
// The corners before and after corner i of a loop of n.
std::size_t before(std::size_t i, std::size_t n) { return i == 0 ? n - 1 : i - 1; }
std::size_t after(std::size_t i, std::size_t n) { return i + 1 == n ? 0 : i + 1; }

// The face's corners in map units, its normal (unit length, the direction of
// the loop's vector area, so the loop winds counter-clockwise around it) and
// the corners projected onto the axis plane nearest to the face, mirrored
// where needed so that the projected loop winds counter-clockwise too.
struct FacePlane {
    std::vector<std::int32_t> vertexes; // the corners' vertex indexes
    std::vector<Point3> corners;
    Point3 normal{};
    double size = 0; // the longest side of the bounding box
    std::vector<Point2> projected;
    bool degenerate = false; // no area: all corners on a line
};

// The face's corners: their vertex indexes and places. The lists keep their
// room from face to face.
void faceCorners(const BspFile& map, const BspFace& face, FacePlane& plane)
{
    plane.vertexes.clear();
    plane.corners.clear();
    const std::int32_t n = face.numedges;
    for (std::int32_t c = 0; c < n; ++c) {
        const std::int32_t vertex = cornerVertex(map, face, c);
        const Vec3& p = map.vertexes[vertex];
        plane.vertexes.push_back(vertex);
        plane.corners.push_back({p[0], p[1], p[2]});
    }
}

// Fills the rest of plane from its corners (three at least).
void facePlane(FacePlane& plane)
{
    plane.projected.clear();
    plane.normal = {};
    plane.size = 0;
    plane.degenerate = false;
    const auto n = static_cast<std::int32_t>(plane.corners.size());
    // The loop's vector area, summed relative to the first corner for precision.
    Point3 area{};
    Point3 lo = plane.corners[0], hi = plane.corners[0];
    for (std::int32_t c = 1; c + 1 < n; ++c) {
        const Point3 a = minus(plane.corners[c], plane.corners[0]);
        const Point3 b = minus(plane.corners[c + 1], plane.corners[0]);
        area[0] += a[1] * b[2] - a[2] * b[1];
        area[1] += a[2] * b[0] - a[0] * b[2];
        area[2] += a[0] * b[1] - a[1] * b[0];
    }
    for (const Point3& p : plane.corners)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    plane.size = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    const double length = std::sqrt(dot(area, area));
    // Twice the area, against the square of the face's size: a face whose
    // corners are on a line (up to the float rounding of map coordinates).
    if (!(length > 1e-9 * std::max(plane.size * plane.size, 1.0))) {
        plane.degenerate = true;
        return;
    }
    for (int k = 0; k < 3; ++k)
        plane.normal[k] = area[k] / length;
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(plane.normal[k]) > std::fabs(plane.normal[axis]))
            axis = k;
    int iu = (axis + 1) % 3, iv = (axis + 2) % 3;
    if (plane.normal[axis] < 0)
        std::swap(iu, iv);
    plane.projected.reserve(n);
    for (const Point3& p : plane.corners)
        plane.projected.push_back({p[iu], p[iv]});
}

// Largest distance of a corner from the plane through the corners' mean.
double offPlane(const FacePlane& plane)
{
    Point3 mean{};
    for (const Point3& p : plane.corners)
        for (int k = 0; k < 3; ++k)
            mean[k] += p[k] / static_cast<double>(plane.corners.size());
    double off = 0;
    for (const Point3& p : plane.corners)
        off = std::max(off, std::fabs(dot(plane.normal, minus(p, mean))));
    return off;
}

// What the projected loop looks like, within the tolerance.
struct LoopShape {
    bool convex = true;      // no reflex corner, one turn around
    bool spike = false;      // an edge runs back along the one before it
    double shortestEdge = 0;
};

// Whether the loop's edge directions turn once around, to within 1e-6 of a
// full turn. Where the sign of every corner's turn is certain, that is the
// winding number of the loop of edge vectors around the origin, counted at
// the +u axis from the signs of the corners' cross products (one edge vector
// to the next crosses the axis upwards turning left, or downwards turning
// right). Where a cross product is within its rounding of zero while the
// turn is about a half turn or crosses the axis, or an edge has no length, it
// sums the atan2 of every corner's turn instead. Both decide alike wherever
// the signs are certain: the sum of the angles is then a whole number of
// turns up to rounding far below 1e-6.
bool turnsOnceAround(const std::vector<Point2>& q)
{
    const std::size_t n = q.size();
    std::int32_t winding = 0;
    bool certain = true;
    for (std::size_t i = 0; i < n && certain; ++i) {
        const Point2& a = q[before(i, n)];
        const Point2& b = q[i];
        const Point2& c = q[after(i, n)];
        const double du = b.u - a.u, dv = b.v - a.v, eu = c.u - b.u, ev = c.v - b.v;
        if ((du == 0 && dv == 0) || (eu == 0 && ev == 0)) {
            certain = false; // the angle sum skips such a corner
            break;
        }
        const double turn = cross(a, b, c);
        const double along = du * eu + dv * ev;
        const bool upward = dv <= 0 && ev > 0, downward = dv > 0 && ev <= 0;
        const double rounding = 1e-12 * (std::fabs(du) + std::fabs(dv)) * (std::fabs(eu) + std::fabs(ev));
        if (std::fabs(turn) <= rounding && (along <= 0 || upward || downward))
            certain = false;
        else if (upward && turn > 0)
            ++winding;
        else if (downward && turn < 0)
            --winding;
    }
    if (certain)
        return winding == 1;
    double turning = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& a = q[before(i, n)];
        const Point2& b = q[i];
        const Point2& c = q[after(i, n)];
        if (distance(a, b) == 0 || distance(b, c) == 0)
            continue; // a repeated place: no direction to turn from
        const double along = (b.u - a.u) * (c.u - b.u) + (b.v - a.v) * (c.v - b.v);
        turning += std::atan2(cross(a, b, c), along);
    }
    return std::fabs(turning - 2 * std::numbers::pi) <= 1e-6;
}

LoopShape loopShape(const std::vector<Point2>& q, double tolerance)
{
    LoopShape shape;
    const std::size_t n = q.size();
    // Edges go by their squared lengths, each taken once (the edge out of a
    // corner is the edge into the next): the square root keeps their order
    // and their zeros, so a length is only taken where a test needs its
    // value, and the shortest is the root of the least square.
    double ab2 = squaredDistance(q[n - 1], q[0]), bc2 = 0;
    double shortest2 = ab2;
    for (std::size_t i = 0; i < n; ++i, ab2 = bc2) {
        const Point2& a = q[before(i, n)];
        const Point2& b = q[i];
        const Point2& c = q[after(i, n)];
        bc2 = squaredDistance(b, c);
        shortest2 = std::min(shortest2, bc2);
        if (ab2 == 0 || bc2 == 0)
            continue; // a repeated place: no direction to turn from
        const double turn = cross(a, b, c);
        const double along = (b.u - a.u) * (c.u - b.u) + (b.v - a.v) * (c.v - b.v);
        // The far end of the shorter edge lies on the longer edge's line and
        // the loop goes back: out along a spike and in again.
        if (along < 0 && std::fabs(turn) <= tolerance * std::sqrt(std::max(ab2, bc2)))
            shape.spike = true;
        // A corner inside the line through its neighbours, by more than the
        // tolerance, is reflex.
        if (turn < 0) {
            const double ac = distance(a, c);
            if (ac == 0 || -turn / ac > tolerance)
                shape.convex = false;
        }
    }
    shape.shortestEdge = std::sqrt(shortest2);
    // A convex loop turns once around; a loop that winds twice, or whose
    // turns cancel, is no convex polygon whatever its corners say.
    if (shape.convex && !turnsOnceAround(q))
        shape.convex = false;
    return shape;
}

// Ear clipping of a loop that winds counter-clockwise in its projection q
// (p holds the same corners in space): appends three corner numbers per
// triangle. Corners that repeat the place before them, and corners on a line
// with both neighbours (or at the tip of a spike) are dropped without a
// triangle: they enclose no area. A corner that is on that line only in the
// projection (off the face's plane, across it) keeps its triangle, so that
// the surface stays closed where the map's face bends.
void clipEars(const std::vector<Point2>& q, const std::vector<Point3>& p, double size, std::vector<std::int32_t>& triangles)
{
    const auto n = static_cast<std::int32_t>(q.size());
    std::vector<std::int32_t> prev(n), next(n);
    std::int32_t count = 0, start = -1, last = -1;
    for (std::int32_t i = 0; i < n; ++i) {
        if (last >= 0 && samePlace(q[last], q[i]))
            continue;
        if (start < 0)
            start = i;
        else
            next[last] = i, prev[i] = last;
        last = i;
        ++count;
    }
    while (count > 1 && samePlace(q[last], q[start])) { // the loop's end repeats its start
        last = prev[last];
        --count;
    }
    if (count < 3)
        return;
    next[last] = start;
    prev[start] = last;

    // Twice the area below which a corner counts as no turn at all.
    const double flat = 1e-12 * std::max(size * size, 1.0);
    auto turn = [&](std::int32_t i) { return cross(q[prev[i]], q[i], q[next[i]]); };
    auto remove = [&](std::int32_t i) {
        next[prev[i]] = next[i];
        prev[next[i]] = prev[i];
        --count;
        return next[i];
    };
    // The corners the ear search may look at for this loop. Clipping ears
    // takes a few passes over the loop per ear on any real face, but a
    // hostile loop of many corners can be made to need a pass for nearly
    // every corner tried; past the budget the rest of the loop is closed as
    // a fan (see below), so such a face costs a bounded time.
    const std::int64_t budget = std::min<std::int64_t>(256 * std::int64_t(n) * n, std::int64_t(1) << 24);
    std::int64_t looked = 0;
    // Whether a corner of the loop other than a, b, c lies inside or on the
    // triangle; a corner at the place of one of the three does not count.
    auto blocked = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
        for (std::int32_t j = next[c]; j != a; j = next[j]) {
            ++looked;
            const Point2& p = q[j];
            if (turn(j) > flat || samePlace(p, q[a]) || samePlace(p, q[b]) || samePlace(p, q[c]))
                continue; // only a corner that is not convex can lie inside an ear
            if (cross(q[a], q[b], p) >= 0 && cross(q[b], q[c], p) >= 0 && cross(q[c], q[a], p) >= 0)
                return true;
        }
        return false;
    };
    auto emit = [&](std::int32_t i) {
        triangles.insert(triangles.end(), {prev[i], i, next[i]});
        return remove(i);
    };
    // Twice the area in space of the corner's triangle.
    auto spatialTurn = [&](std::int32_t i) {
        const Point3 a = minus(p[i], p[prev[i]]), b = minus(p[next[i]], p[i]);
        const Point3 c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        return std::sqrt(dot(c, c));
    };

    // Drops every corner where the loop does not turn, and those that become
    // so as their neighbours go, before any ear is looked for: a spike left
    // in the loop would let an ear reach outside the face. The first pass
    // looks at every corner; after that no corner is flat but where the loop
    // changed, so after a clip only its two neighbours (from and the corner
    // before it) are looked at, in the order a pass over all would meet them
    // (the others it would skip), which keeps the work per clip small on
    // loops of many corners.
    std::vector<std::int32_t> unchecked;
    std::vector<bool> removed(n, false);
    auto dropFlatCorners = [&](std::int32_t from, bool everyCorner) {
        unchecked.assign(1, from);
        if (everyCorner)
            for (std::int32_t j = next[from]; j != from; j = next[j])
                unchecked.push_back(j);
        else
            unchecked.push_back(prev[from]);
        while (!unchecked.empty() && count > 2) {
            const std::int32_t j = unchecked.back();
            unchecked.pop_back();
            if (removed[j] || std::fabs(turn(j)) > flat)
                continue;
            removed[j] = true;
            unchecked.push_back(prev[j]);
            unchecked.push_back(next[j]);
            from = spatialTurn(j) > flat ? emit(j) : remove(j);
        }
        return from;
    };

    std::int32_t i = dropFlatCorners(start, true);
    std::int32_t tried = 0; // corners looked at since the last clip
    while (count > 3) {
        if (++looked > budget) {
            // Out of budget: the corners left are closed as a fan from i.
            for (std::int32_t j = next[i]; next[j] != i; j = next[j])
                triangles.insert(triangles.end(), {i, j, next[j]});
            return;
        }
        if (tried < count) {
            if (turn(i) > 0 && !blocked(prev[i], i, next[i])) {
                // The neighbours of a clipped corner may no longer turn.
                i = dropFlatCorners(emit(i), false);
                tried = 0;
            } else {
                i = next[i];
                ++tried;
            }
            continue;
        }
        // No ear left by the rules (rounding in a tangled loop): clip the
        // corner that turns the most, or give up when none turns left.
        std::int32_t best = i;
        for (std::int32_t j = next[i]; j != i; j = next[j])
            if (turn(j) > turn(best))
                best = j;
        if (!(turn(best) > flat))
            return;
        i = dropFlatCorners(emit(best), false);
        tried = 0;
    }
    if (turn(i) > flat)
        emit(i);
}

} // namespace

FaceOutline outlineFace(const BspFile& map, const BspFace& face, double tolerance, PolygonUse use)
{
    FaceOutline outline;
    // One per thread, reused: a face's lists cost no allocation.
    thread_local FacePlane plane;
    faceCorners(map, face, plane);
    outline.repeatsAVertex = repeatsAVertex(plane.vertexes.data(), static_cast<std::int32_t>(plane.vertexes.size()));
    if (face.numedges < 3) {
        outline.kind = FaceOutline::Kind::nothing;
        return outline;
    }
    facePlane(plane);
    if (plane.degenerate) {
        outline.kind = FaceOutline::Kind::nothing;
        return outline;
    }
    if (!(tolerance >= 0))
        tolerance = 0;
    const LoopShape shape = loopShape(plane.projected, tolerance);
    bool asPolygon = !shape.spike && !outline.repeatsAVertex;
    // A viewer's triangulation fails where an edge tilts out of the plane by
    // about its own length (seen with edges of one or two rounding steps whose
    // ends the rounding puts a step apart across the plane): a polygon it
    // triangulates keeps clear of that by a margin of a few steps.
    // (The distance from the plane, the dearest test, comes last.)
    if (use == PolygonUse::triangulated)
        asPolygon = asPolygon && shape.shortestEdge >= 4 * tolerance
            && (shape.convex || face.planenum == kMergedFacePlane) && offPlane(plane) <= tolerance / 2;
    else
        asPolygon = asPolygon && shape.convex && offPlane(plane) <= tolerance;
    if (asPolygon)
        return outline;

    clipEars(plane.projected, plane.corners, plane.size, outline.triangles);
    outline.kind = outline.triangles.empty() ? FaceOutline::Kind::nothing : FaceOutline::Kind::triangles;
    return outline;
}

} // namespace brushlight
