#pragma once
// How a face's corners reach a viewer: as the one polygon they are, as
// triangles that cover exactly the face, or not at all.
//
// A map's faces are meant to be convex, but real maps hold odd ones: a corner
// a little off the plane, a spike that runs out and back, a reflex corner, a
// corner visited twice, all corners on a line. Merged faces (two or more
// coplanar faces joined into one) are often concave. A viewer draws a polygon
// either as the fan of its first corner, which is wrong for a face that is
// not convex, or by triangulating it itself, which fails on tiny edges and on
// corners off the plane. So a face goes as one polygon only where the
// viewer's own way is exact; otherwise it is triangulated here, in its own
// plane, by ear clipping of its projection.
//
//   const FaceOutline outline = outlineFace(map, face, 0.002, PolygonUse::triangulated);
//   if (outline.kind == FaceOutline::Kind::triangles)
//       for (std::size_t i = 0; i < outline.triangles.size(); i += 3) ... corners i, i + 1, i + 2

#include "input/BspFile.h"

#include <cstdint>
#include <vector>

namespace brushlight {

// What a viewer does with a polygon of the Shape the face is written in.
enum class PolygonUse : std::uint8_t {
    fanned,       // the Shape is convex: the viewer draws the fan of the first corner
    triangulated, // the Shape may be concave: the viewer triangulates each polygon
};

struct FaceOutline {
    enum class Kind : std::uint8_t {
        polygon,   // the face's corners as they are
        triangles, // the triangles listed
        nothing,   // all corners on a line: the face covers no area
    };
    Kind kind = Kind::polygon;
    // Whether the face visits one vertex record at two of its corners
    // (repeatsAVertex), whatever its kind.
    bool repeatsAVertex = false;
    // For triangles: three corner numbers per triangle (0 .. numedges - 1,
    // in surfedge order), each triangle wound as the face is.
    std::vector<std::int32_t> triangles;
};

// Decides how the face is written. tolerance is the distance in map units
// below which written coordinates no longer tell two places apart (one step
// of their rounding). A face goes as one polygon when it visits no place
// twice, has no spike, and either is convex and flat within the tolerance
// (a fanning viewer), or (a viewer that triangulates) is convex or merged,
// flat within half the tolerance and has no edge shorter than four times it.
// Otherwise it goes as triangles.
FaceOutline outlineFace(const BspFile& map, const BspFace& face, double tolerance, PolygonUse use);

} // namespace brushlight
