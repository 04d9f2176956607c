/*
 * Collects simple geometry, entity text, visibility rows and light settings, and turns them into
 * the bytes of a complete IBSP map held in memory. Each geometry call stores a piece and returns
 * its index, which later calls use to adjust that piece; build() then reads everything and derives
 * vertexes, edges, planes, leafs and nodes from it. Free functions beside the builder read and
 * patch 32-bit and 16-bit values and lump directory entries in the finished bytes. On top of these
 * sit a set of small sample maps and a listing of the map files found in a shared folder.
 */
#include "support/BspBuilder.h"

#include "support/SharedFolder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <tuple>

namespace brushlight::test {

namespace {

// Little-endian writer for the file's records.
struct Writer {
    std::string bytes;
    void u8(std::uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    void u16(std::uint16_t v) { u8(v & 0xFF), u8(v >> 8); }
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    // Going through unsigned keeps the shifts free of sign extension: -2 becomes FE FF FF FF.
    void i32(std::int32_t v)
    {
        const auto u = static_cast<std::uint32_t>(v);
        u8(u & 0xFF), u8((u >> 8) & 0xFF), u8((u >> 16) & 0xFF), u8(u >> 24);
    }
    // Stores the bit pattern of the float, not a converted number, so the value survives exactly.
    void f32(float v) { i32(std::bit_cast<std::int32_t>(v)); }
    void raw(const std::string& s) { bytes += s; }
};

// A growing box. It starts inside out, so the first point added sets both ends; lo() and hi() hide
// that state by giving zeros while nothing has been added.
struct Bounds {
    Vec3 mins{1e30f, 1e30f, 1e30f};
    Vec3 maxs{-1e30f, -1e30f, -1e30f};
    bool empty = true;
    void add(const Vec3& p)
    {
        empty = false;
        for (int a = 0; a < 3; ++a)
            mins[a] = std::min(mins[a], p[a]), maxs[a] = std::max(maxs[a], p[a]);
    }
    void add(const Bounds& b)
    {
        // Merging an empty box must do nothing, or its 1e30 start values would become real limits.
        if (!b.empty)
            add(b.mins), add(b.maxs);
    }
    Vec3 lo() const { return empty ? Vec3{0, 0, 0} : mins; }
    Vec3 hi() const { return empty ? Vec3{0, 0, 0} : maxs; }
};

// Rounds outward so that the short box still encloses the float one: -0.5 as a lower bound gives
// -1, 0.5 as an upper bound gives 1. The clamp comes before the cast because a double outside the
// range of a short has no defined conversion.
std::int16_t toShort(float v, bool up)
{
    const double r = up ? std::ceil(v) : std::floor(v);
    return static_cast<std::int16_t>(std::clamp(r, -32768.0, 32767.0));
}

// The visible direction of a face: the opposite of (c1 - c0) x (c2 - c0)
// summed over the fan, as the file's clockwise order implies.
Vec3 visibleNormal(const std::vector<Vec3>& c)
{
    double n[3] = {0, 0, 0};
    // Summing over the fan lets a face with collinear leading corners still get a normal. For
    // (0,0,0) (0,64,0) (64,64,0) (64,0,0) both triangles add -4096 to z, and the negated sum gives
    // (0,0,1), so the face is seen from above.
    for (std::size_t i = 2; i < c.size(); ++i) {
        double a[3], b[3];
        for (int k = 0; k < 3; ++k)
            a[k] = c[i - 1][k] - c[0][k], b[k] = c[i][k] - c[0][k];
        n[0] += a[1] * b[2] - a[2] * b[1];
        n[1] += a[2] * b[0] - a[0] * b[2];
        n[2] += a[0] * b[1] - a[1] * b[0];
    }
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A face without area, or with fewer than three corners, has no direction; a fixed unit vector
    // avoids a division by zero.
    if (len <= 1e-10)
        return {0, 0, 1};
    return {float(-n[0] / len), float(-n[1] / len), float(-n[2] / len)};
}

// The usual axis-aligned texture axes for a face seen along normal n.
void defaultAxes(const Vec3& n, BuilderFace& f)
{
    const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    const float floorS[4] = {1, 0, 0, 0}, floorT[4] = {0, -1, 0, 0};
    const float xWallS[4] = {0, 1, 0, 0}, wallT[4] = {0, 0, -1, 0};
    const float yWallS[4] = {1, 0, 0, 0};
    const float* s = floorS;
    const float* t = floorT;
    // The largest component picks the projection, so the texture is not squeezed to a line. Ties
    // go to the floor axes first, then to the x wall.
    if (az >= ax && az >= ay)
        ;
    else if (ax >= ay)
        s = xWallS, t = wallT;
    else
        s = yWallS, t = wallT;
    std::memcpy(f.s, s, sizeof f.s);
    std::memcpy(f.t, t, sizeof f.t);
}

// Lets equal planes share one record. The comparison is exact, with no tolerance, but 0 and -0
// count as equal, which matters because visibleNormal() can return -0 components.
struct PlaneKey {
    float normal[3];
    float dist;
    bool operator<(const PlaneKey& o) const
    {
        return std::tie(normal[0], normal[1], normal[2], dist) < std::tie(o.normal[0], o.normal[1], o.normal[2], o.dist);
    }
};

} // namespace

// Replaces any earlier text. The closing zero byte is added by build(), so the text should not
// bring its own.
BspBuilder& BspBuilder::entities(std::string text)
{
    entityText_ = std::move(text);
    return *this;
}

// Makes six faces in the order min x, max x, min y, max y, min z, max z; face() relies on this
// order for its side number. With inward set, the face at max z looks down; without it, that face
// looks up.
BspBuilder::Piece BspBuilder::box(const Vec3& mins, const Vec3& maxs, const std::string& texture, std::int32_t flags,
                                  bool inward)
{
    PieceData piece;
    for (int side = 0; side < 6; ++side) {
        const int axis = side / 2;
        const bool onMax = side % 2 == 1;
        // A brush face looks away from the box, a room face into it.
        const bool looksUp = onMax != inward;
        // Taking the other two axes in cyclic order keeps (u, w, axis) right-handed for each axis,
        // so one pair of corner orders serves all six sides.
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        const float d = onMax ? maxs[axis] : mins[axis];
        auto corner = [&](bool uHigh, bool wHigh) {
            Vec3 p;
            p[axis] = d;
            p[u] = uHigh ? maxs[u] : mins[u];
            p[w] = wHigh ? maxs[w] : mins[w];
            return p;
        };
        BuilderFace f;
        // (lo,lo) (hi,lo) (hi,hi) (lo,hi) in (u, w) turns counter-clockwise seen
        // from +axis; the file wants clockwise seen from the visible side.
        if (looksUp)
            f.corners = {corner(false, false), corner(false, true), corner(true, true), corner(true, false)};
        else
            f.corners = {corner(false, false), corner(true, false), corner(true, true), corner(false, true)};
        f.texture = texture;
        f.flags = flags;
        Vec3 n{0, 0, 0};
        n[axis] = looksUp ? 1.f : -1.f;
        defaultAxes(n, f);
        piece.faces.push_back(std::move(f));
    }
    pieces_.push_back(std::move(piece));
    return static_cast<Piece>(pieces_.size() - 1);
}

BspBuilder::Piece BspBuilder::room(const Vec3& mins, const Vec3& maxs, const std::string& texture, std::int32_t flags)
{
    return box(mins, maxs, texture, flags, true);
}

BspBuilder::Piece BspBuilder::brush(const Vec3& mins, const Vec3& maxs, const std::string& texture, std::int32_t flags)
{
    return box(mins, maxs, texture, flags, false);
}

BspBuilder::Piece BspBuilder::polygon(std::vector<Vec3> corners, const std::string& texture, std::int32_t flags)
{
    BuilderFace f;
    // The normal has to be taken before the corners are moved into the face, as the vector is
    // given away there.
    defaultAxes(visibleNormal(corners), f);
    f.corners = std::move(corners);
    f.texture = texture;
    f.flags = flags;
    PieceData piece;
    piece.faces.push_back(std::move(f));
    pieces_.push_back(std::move(piece));
    return static_cast<Piece>(pieces_.size() - 1);
}

// Gives access to a stored face so that a test can change its texture, flags or light data before
// build() reads them. A polygon has only side 0; an index out of range throws.
BuilderFace& BspBuilder::face(Piece piece, int side) { return pieces_.at(piece).faces.at(side); }

BspBuilder& BspBuilder::cluster(Piece piece, std::int16_t cluster)
{
    pieces_.at(piece).cluster = cluster;
    return *this;
}

// Numbers start at 1 because model 0 is the world, and the result matches the "*1" form used in
// entity text. A piece belongs to one model, so naming it in a later call moves it there.
int BspBuilder::submodel(std::vector<Piece> pieces)
{
    const int model = ++submodelCount_;
    for (Piece p : pieces)
        pieces_.at(p).model = model;
    return model;
}

// Takes one string per cluster, where character k of row i is '1' if cluster i sees cluster k.
// Calling it at all makes build() write the lump, even with no rows.
BspBuilder& BspBuilder::visibility(std::vector<std::string> rows)
{
    visibility_ = std::move(rows);
    hasVisibility_ = true;
    return *this;
}

// Turns on generated lightmaps. Reach is the distance at which the lamp's contribution has fallen
// to half; it must not be zero, since build() divides by its square.
BspBuilder& BspBuilder::autoLight(const Vec3& lamp, float reach)
{
    autoLight_ = true;
    lamp_ = lamp;
    reach_ = reach;
    return *this;
}

// Replaces the whole content of lump n after everything else is generated, and the last call for a
// lump wins. The number is used as an array index in build(), so it must lie from 0 to kLumpCount
// - 1.
BspBuilder& BspBuilder::rawLump(int n, std::string bytes)
{
    rawLumps_.emplace_back(n, std::move(bytes));
    return *this;
}

// Copies nonzero bytes and writes each run of zeros as a zero byte plus a count: 5 0 0 0 7 becomes
// 5 0 3 7. Zeros at the end of the row are written too.
std::string compressVisibilityRow(const std::vector<std::uint8_t>& row)
{
    std::string out;
    for (std::size_t i = 0; i < row.size();) {
        if (row[i] != 0) {
            out.push_back(static_cast<char>(row[i++]));
            continue;
        }
        std::size_t run = 0;
        // The count must fit one byte, so longer runs are split: 300 zeros become 0 255 0 45.
        while (i < row.size() && row[i] == 0 && run < 255)
            ++i, ++run;
        out.push_back('\0');
        out.push_back(static_cast<char>(run));
    }
    return out;
}

// Works in two passes: faces first, which fills the shared vertex, edge, plane and texinfo tables,
// then leafs and nodes, which need the face numbers and bounds from the first. The builder itself
// is not changed, so it can be altered and built again. Vertex, plane, edge and face numbers are
// stored in narrow fields, which limits how large a map may grow.
std::string BspBuilder::build() const
{
    Writer lumps[kLumpCount];

    // Geometry, model by model: world first, then the submodels.
    std::map<std::tuple<float, float, float>, int> vertexIndex;
    std::vector<Vec3> vertexes;
    struct Edge {
        int v0, v1;
        bool forwardUsed, backwardUsed;
    };
    std::vector<Edge> edges;
    std::map<std::pair<int, int>, std::vector<int>> edgesByEnds;
    std::vector<std::int32_t> surfedges;
    std::map<PlaneKey, int> planeIndex;
    std::vector<PlaneKey> planes;
    std::vector<std::tuple<std::string, std::vector<float>, std::int32_t, std::int32_t>> texinfos;
    Writer faces;
    int faceCount = 0;
    std::string lighting;
    // Generated samples are appended behind a raw lighting lump, so offsets that a test set by
    // hand into that lump stay valid.
    for (const auto& [n, bytes] : rawLumps_)
        if (n == kLumpLighting)
            lighting = bytes;
    // A face's automatic lightmap: its sample grid from s and t of its corners
    // (single precision, floor and ceil of a sixteenth), each sample placed on
    // the face's plane by solving the texture axes there.
    auto autoLightmap = [&](const BuilderFace& f) -> std::int32_t {
        // A face with its own offset keeps it, and sky and undrawn faces get no samples. Three
        // corners are the minimum for the plane solving below.
        if (f.lightofs >= 0 || (f.flags & (kSurfSky | kSurfNoDraw | 0x8)) != 0 || f.corners.size() < 3)
            return f.lightofs;
        float lo[2] = {0, 0}, hi[2] = {0, 0};
        for (std::size_t c = 0; c < f.corners.size(); ++c)
            for (int a = 0; a < 2; ++a) {
                const float* axis = a == 0 ? f.s : f.t;
                const Vec3& p = f.corners[c];
                float v = p[0] * axis[0];
                v = v + p[1] * axis[1];
                v = v + p[2] * axis[2];
                v = v + axis[3];
                lo[a] = c == 0 ? v : std::min(lo[a], v);
                hi[a] = c == 0 ? v : std::max(hi[a], v);
            }
        // Samples sit at multiples of 16 and include both ends: coordinates 0 to 64 give s0 = 0
        // and w = 5. A rounding that tips a corner over such a multiple changes the grid size, so
        // the calculation above has to stay in single precision.
        const int s0 = int(std::floor(lo[0] / 16)), t0 = int(std::floor(lo[1] / 16));
        const int w = int(std::ceil(hi[0] / 16)) - s0 + 1, h = int(std::ceil(hi[1] / 16)) - t0 + 1;
        const auto offset = static_cast<std::int32_t>(lighting.size());
        // The point of texture coordinate (s, t) on the face: corner 0 moved
        // along the plane by the inverse of the axes' 2 x 2 map over two edges.
        const Vec3& p0 = f.corners[0];
        const Vec3& p1 = f.corners[1];
        const Vec3& p2 = f.corners[2];
        auto axisOf = [](const float* axis, const Vec3& p) { return axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2] + axis[3]; };
        const double a11 = axisOf(f.s, p1) - axisOf(f.s, p0), a12 = axisOf(f.s, p2) - axisOf(f.s, p0);
        const double a21 = axisOf(f.t, p1) - axisOf(f.t, p0), a22 = axisOf(f.t, p2) - axisOf(f.t, p0);
        const double det = a11 * a22 - a12 * a21;
        int slots = 0;
        // Style slots end at the first 255. A face without any style still gets one grid.
        while (slots < 4 && f.styles[slots] != 255)
            ++slots;
        for (int k = 0; k < std::max(slots, 1); ++k)
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                // Solves a11 x + a12 y = ds and a21 x + a22 y = dt. For corners (0,0,0) (0,64,0)
                // (64,64,0) with floor axes, det is 4096; the sample s = 16, t = -16 gives x = 0
                // and y = 0.25, which is the point (16,16,0).
                const double ds = 16.0 * (s0 + i) - axisOf(f.s, p0), dt = 16.0 * (t0 + j) - axisOf(f.t, p0);
                double x = 0, y = 0;
                // With a zero determinant x and y stay 0, so each sample takes the light level of
                // corner 0.
                if (det != 0)
                    x = (a22 * ds - a12 * dt) / det, y = (-a21 * ds + a11 * dt) / det;
                double d2 = 0;
                for (int a = 0; a < 3; ++a) {
                    const double p = p0[a] + x * (p1[a] - p0[a]) + y * (p2[a] - p0[a]);
                    d2 += (p - lamp_[a]) * (p - lamp_[a]);
                }
                // Brightness depends on distance alone, not on angle or on faces in between. In
                // slot 0 it is 240 at the lamp, 128 at the reach and near 16 far away. Later slots
                // are scaled by 3/4, 1/2 and 1/4, so a test can tell them apart; the third byte is
                // lowered to 85 percent to give a tint.
                const double level = 1.0 / (1.0 + d2 / (double(reach_) * reach_));
                const auto value = static_cast<std::uint8_t>(std::lround((16 + 224 * level) * (4 - k) / 4));
                lighting += static_cast<char>(value);
                lighting += static_cast<char>(value);
                lighting += static_cast<char>(std::lround(value * 0.85));
            }
        return offset;
    };

    // Corners with exactly equal coordinates share a vertex, which is what allows neighbouring
    // faces to share edges.
    auto vertexOf = [&](const Vec3& p) {
        auto [it, added] = vertexIndex.emplace(std::make_tuple(p[0], p[1], p[2]), int(vertexes.size()));
        if (added)
            vertexes.push_back(p);
        return it->second;
    };
    // Returns an edge number, negative when the edge is walked from v1 to v0. Each edge serves
    // once in each direction: if one face walks 0 to 1 and gets edge 1, a neighbour walking 1 to 0
    // gets -1, and a third face on the same ends gets a new edge.
    auto surfedgeOf = [&](int a, int b) -> std::int32_t {
        if (edges.empty())
            edges.push_back({0, 0, true, true}); // edge 0 cannot carry a sign
        auto& list = edgesByEnds[{std::min(a, b), std::max(a, b)}];
        for (int e : list) {
            if (edges[e].v0 == a && !edges[e].forwardUsed)
                return edges[e].forwardUsed = true, e;
            if (edges[e].v0 == b && !edges[e].backwardUsed)
                return edges[e].backwardUsed = true, -e;
        }
        edges.push_back({a, b, true, false});
        list.push_back(int(edges.size() - 1));
        return int(edges.size() - 1);
    };
    auto planeOf = [&](const Vec3& visible, const Vec3& point, std::int16_t& side) {
        // Planes face the positive axis for axial faces, the visible side otherwise.
        Vec3 n = visible;
        side = 0;
        for (int a = 0; a < 3; ++a)
            if (std::fabs(n[a]) == 1.f && n[a] < 0)
                n[a] = 1.f, side = 1;
        // The distance must be computed after the flip. A room ceiling at z = 128 looks down, so
        // it is stored as normal (0,0,1), distance 128 and side 1.
        const float dist = n[0] * point[0] + n[1] * point[1] + n[2] * point[2];
        PlaneKey key{{n[0], n[1], n[2]}, dist};
        auto [it, added] = planeIndex.emplace(key, int(planes.size()));
        if (added)
            planes.push_back(key);
        return it->second;
    };
    // Faces that agree in texture, axes, flags and value share one record; a change in any of them
    // creates another.
    auto texinfoOf = [&](const BuilderFace& f) {
        auto key = std::make_tuple(f.texture, std::vector<float>{f.s[0], f.s[1], f.s[2], f.s[3], f.t[0], f.t[1], f.t[2], f.t[3]},
                              f.flags, f.value);
        auto it = std::find(texinfos.begin(), texinfos.end(), key);
        if (it != texinfos.end())
            return int(it - texinfos.begin());
        texinfos.push_back(key);
        return int(texinfos.size() - 1);
    };

    // What the second pass needs to know about a piece. The leaf number is filled in only when the
    // leafs are written.
    struct PieceOut {
        int firstface, numfaces;
        Bounds bounds;
        int planenum;
        std::int16_t cluster;
        int leaf;
    };
    const int modelCount = submodelCount_ + 1;
    std::vector<std::vector<PieceOut>> byModel(modelCount);
    // Going through the pieces once per model keeps the faces of each model, and of each piece,
    // contiguous, as the first-and-count fields of models, nodes and leafs require.
    for (int m = 0; m < modelCount; ++m)
        for (const PieceData& piece : pieces_) {
            if (piece.model != m)
                continue;
            PieceOut out{faceCount, int(piece.faces.size()), {}, 0, piece.cluster, 0};
            for (std::size_t fi = 0; fi < piece.faces.size(); ++fi) {
                const BuilderFace& f = piece.faces[fi];
                const int firstedge = int(surfedges.size());
                std::vector<int> vs;
                for (const Vec3& c : f.corners)
                    vs.push_back(vertexOf(c)), out.bounds.add(c);
                // The modulo closes the loop from the last corner back to the first.
                for (std::size_t i = 0; i < vs.size(); ++i)
                    surfedges.push_back(surfedgeOf(vs[i], vs[(i + 1) % vs.size()]));
                std::int16_t side = 0;
                const int planenum = f.corners.empty() ? 0 : planeOf(visibleNormal(f.corners), f.corners[0], side);
                // The piece's node will split on the plane of its first face.
                if (fi == 0)
                    out.planenum = planenum;
                faces.u16(static_cast<std::uint16_t>(planenum));
                faces.i16(side);
                faces.i32(firstedge);
                faces.i16(static_cast<std::int16_t>(vs.size()));
                faces.i16(static_cast<std::int16_t>(texinfoOf(f)));
                for (std::uint8_t style : f.styles)
                    faces.u8(style);
                faces.i32(autoLight_ ? autoLightmap(f) : f.lightofs);
                ++faceCount;
            }
            byModel[m].push_back(out);
        }
    // Nodes of empty models refer to plane 0, so there must be at least one plane.
    if (planes.empty())
        planes.push_back({{0, 0, 1}, 0});

    // Leaf 0 is the solid outside; then one leaf per piece, model by model.
    Writer leafs, leaffaces, nodes, models;
    auto writeLeaf = [&](std::int32_t contents, std::int16_t cluster, const Bounds& b, int firstLeafface, int count) {
        leafs.i32(contents);
        leafs.i16(cluster);
        leafs.i16(0);
        for (int a = 0; a < 3; ++a)
            leafs.i16(toShort(b.lo()[a], false));
        for (int a = 0; a < 3; ++a)
            leafs.i16(toShort(b.hi()[a], true));
        leafs.u16(static_cast<std::uint16_t>(firstLeafface));
        leafs.u16(static_cast<std::uint16_t>(count));
        leafs.u16(0);
        leafs.u16(0);
    };
    // Leaf 0 has to come first: the child value -1 used below stands for it.
    writeLeaf(1, -1, {}, 0, 0);
    int leafCount = 1, leaffaceCount = 0, nodeCount = 0;
    for (auto& pieces : byModel)
        for (PieceOut& p : pieces) {
            p.leaf = leafCount++;
            writeLeaf(0, p.cluster, p.bounds, leaffaceCount, p.numfaces);
            for (int f = 0; f < p.numfaces; ++f)
                leaffaces.u16(static_cast<std::uint16_t>(p.firstface + f)), ++leaffaceCount;
        }
    auto writeNode = [&](int planenum, std::int32_t front, std::int32_t back, const Bounds& b, int firstface, int numfaces) {
        nodes.i32(planenum);
        nodes.i32(front);
        nodes.i32(back);
        for (int a = 0; a < 3; ++a)
            nodes.i16(toShort(b.lo()[a], false));
        for (int a = 0; a < 3; ++a)
            nodes.i16(toShort(b.hi()[a], true));
        nodes.u16(static_cast<std::uint16_t>(firstface));
        nodes.u16(static_cast<std::uint16_t>(numfaces));
        ++nodeCount;
    };
    // Each model becomes a chain of nodes: the front child is the piece's leaf, the back child the
    // next node, and the last back child is leaf 0. Leafs are encoded as -(leaf + 1). A world of
    // two pieces gives node 0 with children -2 and 1, and node 1 with children -3 and -1.
    for (const auto& pieces : byModel) {
        Bounds all;
        for (const PieceOut& p : pieces)
            all.add(p.bounds);
        const int head = nodeCount;
        // A model without pieces still gets a node, so its head number refers to a node of its
        // own.
        if (pieces.empty())
            writeNode(0, -1, -1, all, 0, 0);
        for (std::size_t j = 0; j < pieces.size(); ++j) {
            // A node's box covers its own piece and those further down the chain, so a parent
            // encloses its children.
            Bounds rest;
            for (std::size_t k = j; k < pieces.size(); ++k)
                rest.add(pieces[k].bounds);
            // The node about to be written has number nodeCount, so its successor is one more.
            const std::int32_t back = j + 1 < pieces.size() ? nodeCount + 1 : -1;
            writeNode(pieces[j].planenum, -(pieces[j].leaf + 1), back, rest, pieces[j].firstface, pieces[j].numfaces);
        }
        for (int a = 0; a < 3; ++a)
            models.f32(all.lo()[a]);
        for (int a = 0; a < 3; ++a)
            models.f32(all.hi()[a]);
        for (int a = 0; a < 3; ++a)
            models.f32(0);
        models.i32(head);
        models.i32(pieces.empty() ? 0 : pieces.front().firstface);
        int numfaces = 0;
        for (const PieceOut& p : pieces)
            numfaces += p.numfaces;
        models.i32(numfaces);
    }

    lumps[kLumpEntities].raw(entityText_);
    lumps[kLumpEntities].u8(0);
    for (const PlaneKey& p : planes) {
        for (float v : p.normal)
            lumps[kLumpPlanes].f32(v);
        lumps[kLumpPlanes].f32(p.dist);
        // Types 0 to 2 name the axis of an axial plane; 3 stands for a slanted one.
        int type = 3;
        for (int a = 0; a < 3; ++a)
            if (std::fabs(p.normal[a]) == 1.f)
                type = a;
        lumps[kLumpPlanes].i32(type);
    }
    for (const Vec3& v : vertexes)
        for (float c : v)
            lumps[kLumpVertexes].f32(c);
    if (hasVisibility_) {
        const int n = int(visibility_.size());
        // One bit per cluster, rounded up to whole bytes: 9 clusters take 2.
        const std::size_t rowSize = (n + 7) / 8;
        std::string rows;
        Writer& vis = lumps[kLumpVisibility];
        vis.i32(n);
        for (int i = 0; i < n; ++i) {
            std::vector<std::uint8_t> row(rowSize, 0);
            // A row shorter than the cluster count is treated as if filled up with zeros, and
            // extra characters are ignored.
            for (int k = 0; k < n && k < int(visibility_[i].size()); ++k)
                if (visibility_[i][k] == '1')
                    row[k >> 3] |= static_cast<std::uint8_t>(1u << (k & 7));
            // Offsets count from the start of the lump, behind the count and the pairs of offsets.
            // With two clusters the first row lies at 4 + 16 = 20. Both offsets of a pair point to
            // the same row.
            const std::int32_t offset = 4 + 8 * n + std::int32_t(rows.size());
            vis.i32(offset);
            vis.i32(offset);
            rows += compressVisibilityRow(row);
        }
        vis.raw(rows);
    }
    lumps[kLumpNodes] = nodes;
    for (const auto& [texture, axes, flags, value] : texinfos) {
        Writer& t = lumps[kLumpTexinfo];
        for (float v : axes)
            t.f32(v);
        t.i32(flags);
        t.i32(value);
        // The name field is exactly 32 bytes: longer names are cut, shorter ones filled with
        // zeros. A name of 32 or more characters therefore has no closing zero.
        std::string name = texture.substr(0, 32);
        name.resize(32, '\0');
        t.raw(name);
        t.i32(-1);
    }
    lumps[kLumpFaces] = faces;
    lumps[kLumpLeafs] = leafs;
    lumps[kLumpLeaffaces] = leaffaces;
    for (const Edge& e : edges)
        lumps[kLumpEdges].u16(static_cast<std::uint16_t>(e.v0)), lumps[kLumpEdges].u16(static_cast<std::uint16_t>(e.v1));
    for (std::int32_t s : surfedges)
        lumps[kLumpSurfedges].i32(s);
    lumps[kLumpModels] = models;
    for (const auto& [n, bytes] : rawLumps_)
        lumps[n].bytes = bytes;
    // This must follow the raw lumps. The generated lighting already begins with the raw lighting
    // bytes, which would otherwise replace it and leave the face offsets pointing past the end.
    if (autoLight_)
        lumps[kLumpLighting].bytes = lighting;

    Writer file;
    file.raw("IBSP");
    file.i32(kBspVersion);
    std::int32_t offset = kBspHeaderSize;
    std::string body;
    // The directory holds the true length, while the body is padded so that each lump starts on a
    // multiple of 4: a lump of 45 bytes is listed as 45 and takes up 48.
    for (const Writer& lump : lumps) {
        file.i32(offset);
        file.i32(std::int32_t(lump.bytes.size()));
        body += lump.bytes;
        body.resize((body.size() + 3) & ~std::size_t(3), '\0');
        offset = kBspHeaderSize + std::int32_t(body.size());
    }
    return file.bytes + body;
}

// Starts at the highest byte and shifts down, so 01 02 00 00 reads as 513. Reading past the end
// throws.
std::int32_t getI32(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
    return static_cast<std::int32_t>(v);
}

// Overwrites four bytes in place and never lengthens the string; a position past the end throws.
void putI32(std::string& bytes, std::size_t at, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<char>((u >> (8 * i)) & 0xFF);
}

void putI16(std::string& bytes, std::size_t at, std::int16_t value)
{
    const auto u = static_cast<std::uint16_t>(value);
    bytes.at(at) = static_cast<char>(u & 0xFF);
    bytes.at(at + 1) = static_cast<char>(u >> 8);
}

// The directory starts behind the 4-byte magic and the 4-byte version, with 8 bytes per lump:
// offset, then length.
std::int32_t lumpOffset(const std::string& bsp, int lump) { return getI32(bsp, 8 + 8 * lump); }
std::int32_t lumpLength(const std::string& bsp, int lump) { return getI32(bsp, 12 + 8 * lump); }

// Changes only the directory entry. The lump's bytes stay where they are, so a test can make an
// entry disagree with the body.
void setLump(std::string& bsp, int lump, std::int32_t offset, std::int32_t length)
{
    putI32(bsp, 8 + 8 * lump, offset);
    putI32(bsp, 12 + 8 * lump, length);
}

// Gives the position in the whole file, ready for putI32() and putI16(): with a lump at 200,
// record 2 of size 20 starts at 240. The record number is not checked against the lump's length.
std::size_t recordOffset(const std::string& bsp, int lump, int recordSize, int record)
{
    return static_cast<std::size_t>(lumpOffset(bsp, lump)) + static_cast<std::size_t>(recordSize) * record;
}

// Returns three small maps that cover different features: a single room; two clusters with a sky
// ceiling and a door submodel; and loose polygons with uneven visibility rows. The order is fixed,
// so an index refers to the same map on each call.
std::vector<std::string> bspSeeds()
{
    std::vector<std::string> seeds;
    {
        BspBuilder b;
        b.entities(R"({"classname" "worldspawn" "message" "Test"})");
        b.room({-256, -256, 0}, {256, 256, 128}, "e1u1/floor1_3");
        seeds.push_back(b.build());
    }
    {
        BspBuilder b;
        b.entities("{\n\"classname\" \"worldspawn\"\n\"sky\" \"unit1_\"\n}\n"
                   "{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n\"angle\" \"90\"\n}\n"
                   "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 24\"\n}\n");
        auto hall = b.room({-256, -256, 0}, {256, 256, 128}, "e1u1/floor1_3");
        b.face(hall, kMaxZ).texture = "e1u1/sky1";
        b.face(hall, kMaxZ).flags = kSurfSky;
        auto side = b.room({256, -64, 0}, {512, 64, 96}, "e1u1/wall2");
        b.cluster(hall, 0).cluster(side, 1);
        // This is the first submodel of the map, so it gets number 1, which the door entity above
        // names as "*1".
        b.submodel({b.brush({248, -32, 0}, {264, 32, 96}, "e1u1/door1")});
        b.visibility({"11", "11"});
        seeds.push_back(b.build());
    }
    {
        BspBuilder b;
        b.entities(R"({"classname" "worldspawn"}{"classname" "misc_laser" "origin" "0 0 50" "angle" "-2"})");
        b.polygon({{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {64, 0, 0}}, "e1u1/floor1_3");
        b.polygon({{0, 0, 64}, {64, 0, 64}, {64, 64, 64}}, "e1u1/trigger", kSurfNoDraw);
        auto r = b.room({-64, -64, -64}, {128, 128, 128}, "e1u1/wall2");
        b.cluster(r, 2);
        b.visibility({"100", "011", "111"});
        seeds.push_back(b.build());
    }
    return seeds;
}

// Returns an empty list when there is no shared folder or it has no maps directory, so callers can
// treat real maps as optional. Only the exact extension ".bsp" matches, and subfolders are not
// searched.
std::vector<std::string> realMapPaths(const char* defaultSharedDir)
{
    const std::filesystem::path shared = sharedFolder(defaultSharedDir);
    std::vector<std::string> paths;
    std::error_code error;
    if (shared.empty() || !std::filesystem::is_directory(shared / "maps", error))
        return paths;
    for (const auto& entry : std::filesystem::directory_iterator(shared / "maps", error))
        if (entry.is_regular_file() && entry.path().extension() == ".bsp")
            paths.push_back(entry.path().string());
    // Directory order is unspecified, so sorting gives the same sequence for the same set of
    // files.
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace brushlight::test
