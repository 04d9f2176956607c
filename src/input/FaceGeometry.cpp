/*
 * Answers geometric questions about a loaded map's faces: whether a corner list repeats a vertex,
 * which plane a face lies in, and how far a ray travels to the nearest world face. traceWorld gets
 * each candidate's plane from facePlane, works out where the ray meets it and lets pointInFace
 * decide whether that spot lies within the outline.
 */
#include "input/FaceGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brushlight {

namespace {

constexpr std::int32_t kPlaneCornerLimit = 16;

double dot(const Vec3& a, const Vec3& b) { return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2]; }

} // namespace

bool repeatsAVertex(const std::int32_t* vertexes, std::int32_t count)
{
    // Most faces have a handful of corners: comparing every pair is cheaper
    // than sorting a copy on the heap.
    constexpr std::int32_t kSmallFace = 16;
    if (count <= kSmallFace) {
        for (std::int32_t c = 1; c < count; ++c)
            for (std::int32_t k = 0; k < c; ++k)
                if (vertexes[k] == vertexes[c])
                    return true;
        return false;
    }
    std::vector<std::int32_t> sorted(vertexes, vertexes + count);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

// The cross products of the fan add up to a vector along the normal, and collinear corners add
// nothing. Corners (0,0,5), (1,0,5), (1,1,5) sum to (0,0,1), giving that normal and distance 5.
// Only the first 16 corners count; a face without area gives a zero normal and 0.
float facePlane(const BspFile& bsp, std::int32_t faceIndex, Vec3& normal)
{
    const BspFace& face = bsp.faces[faceIndex];
    const std::int32_t n = std::min<std::int32_t>(face.numedges, kPlaneCornerLimit);
    normal = {0, 0, 0};
    if (n < 1)
        return 0;
    const Vec3& c0 = faceCorner(bsp, face, 0);
    double sum[3] = {0, 0, 0};
    // The fan of triangles c0, corner i - 1, corner i: each corner's offset
    // from c0 is computed once and serves two triangles.
    const auto offset = [&](std::int32_t i, double (&d)[3]) {
        const Vec3& p = faceCorner(bsp, face, i);
        d[0] = double(p[0]) - c0[0];
        d[1] = double(p[1]) - c0[1];
        d[2] = double(p[2]) - c0[2];
    };
    double a[3], b[3];
    if (n > 2)
        offset(1, a);
    for (std::int32_t i = 2; i < n; ++i) {
        offset(i, b);
        sum[0] += a[1] * b[2] - a[2] * b[1];
        sum[1] += a[2] * b[0] - a[0] * b[2];
        sum[2] += a[0] * b[1] - a[1] * b[0];
        a[0] = b[0], a[1] = b[1], a[2] = b[2];
    }
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    if (!(length > 1e-10))
        return 0;
    normal = {float(sum[0] / length), float(sum[1] / length), float(sum[2] / length)};
    return float(dot(normal, c0));
}

bool traceWorld(const BspFile& bsp, const Vec3& origin, const Vec3& direction, float& distance)
{
    if (bsp.models.empty())
        return false;
    const BspModel& world = bsp.models[0];
    bool hit = false;
    float best = 0;
    for (std::int32_t f = world.firstface; f < world.firstface + world.numfaces; ++f) {
        const BspFace& face = bsp.faces[f];
        if (face.numedges < 3 || (bsp.texinfo[face.texinfo].flags & (kSurfSky | kSurfNoDraw)))
            continue;
        Vec3 n;
        const float dist = facePlane(bsp, f, n);
        // Only planes crossed in the direction of their normal pass, which also keeps the division
        // below away from zero. With normal (0,0,1), distance 5, origin (0,0,2) and direction
        // (0,0,1), denom is 1, num 3 and t 3.
        const double denom = dot(n, direction);
        if (!(denom >= 1e-8))
            continue;
        const double num = dist - dot(n, origin);
        if (!(num >= 1e-6))
            continue;
        const float t = float(num / denom);
        // A face no nearer than the best so far is dropped before the costlier outline test.
        if (hit && !(t < best))
            continue;
        const Vec3 p = {origin[0] + t * direction[0], origin[1] + t * direction[1], origin[2] + t * direction[2]};
        // The outline is tested in two axes, leaving out one where the normal is largest, so the
        // projected face does not collapse to a line.
        const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
        int a, b;
        if (az > ax && az > ay)
            a = 0, b = 1;
        else if (ax >= az && ax > ay)
            a = 1, b = 2;
        else
            a = 2, b = 0;
        if (pointInFace(bsp, f, p, a, b)) {
            hit = true;
            best = t;
            distance = t;
        }
    }
    return hit;
}

bool pointInFace(const BspFile& bsp, std::int32_t faceIndex, const Vec3& point, int a, int b)
{
    const BspFace& face = bsp.faces[faceIndex];
    bool inside = false;
    for (std::int32_t i = 0; i < face.numedges; ++i) {
        const std::int32_t s = bsp.surfedges[face.firstedge + i];
        const BspEdge& edge = bsp.edges[s < 0 ? -s : s];
        const Vec3& u = bsp.vertexes[edge.v[0]];
        const Vec3& v = bsp.vertexes[edge.v[1]];
        const double du = double(u[b]) - point[b];
        const double dv = double(v[b]) - point[b];
        // Counting zero as the upper side puts a corner on the line on one side only, so an
        // outline passing through it there is counted once. Edges parallel to the line are
        // skipped, so du - dv is never zero below.
        if (!((du >= 0 && dv < 0) || (du < 0 && dv >= 0)))
            continue;
        // Where the edge crosses the line through the point parallel to axis a.
        const double crossing = u[a] + (double(v[a]) - u[a]) * (du / (du - dv));
        if (crossing >= point[a])
            inside = !inside;
    }
    return inside;
}

} // namespace brushlight
