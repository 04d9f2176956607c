#pragma once
// Geometric queries on the faces of a loaded BspFile. The planes lump is not
// loaded, so a face's plane is computed from its corners.

#include "input/BspFile.h"

namespace brushlight {

// Vertex index where surfedge s starts: the first vertex of edge s for s > 0,
// otherwise the second vertex of edge -s.
// (Inline: every corner of every face written asks for it.)
inline std::int32_t surfedgeVertex(const BspFile& bsp, std::int32_t s)
{
    return s > 0 ? bsp.edges[s].v[0] : bsp.edges[-s].v[1];
}
// Vertex index of corner i of a face: where its surfedge i starts.
inline std::int32_t cornerVertex(const BspFile& bsp, const BspFace& face, std::int32_t i)
{
    return surfedgeVertex(bsp, bsp.surfedges[face.firstedge + i]);
}
inline const Vec3& faceCorner(const BspFile& bsp, const BspFace& face, std::int32_t i)
{
    return bsp.vertexes[cornerVertex(bsp, face, i)];
}

// Whether a face's loop, its corners' vertex indexes (count of them, none
// when count is not positive), visits one vertex record at two corners.
bool repeatsAVertex(const std::int32_t* vertexes, std::int32_t count);

// Writes the face's unit normal (from its first 16 corners; (0, 0, 0) for a
// degenerate face) and returns the plane distance, normal . first corner. The
// normal points away from the face's visible side.
float facePlane(const BspFile& bsp, std::int32_t face, Vec3& normal);

// Casts a ray at the faces of the world model (sky and no-draw faces left out,
// only faces seen from their visible side). True when it hits one; distance is
// then the ray parameter of the nearest hit, and untouched otherwise.
bool traceWorld(const BspFile& bsp, const Vec3& origin, const Vec3& direction, float& distance);

// Even-odd test of point against the face projected onto axes a and b (0 = x, 1 = y, 2 = z).
bool pointInFace(const BspFile& bsp, std::int32_t face, const Vec3& point, int a, int b);

} // namespace brushlight
