#pragma once
// Face optimisation: merges neighbouring faces that lie in one plane and look
// the same into larger polygons, then removes the +e/-e edge pairs that the
// merging leaves side by side inside a polygon. Faces, surfedges and the model
// face ranges of the map change in place; a merged face carries the merged
// marker (planenum kMergedFacePlane) so the geometry writer marks its Shape as
// possibly non-convex.
//
// The work is kept per edge in two edge-side slots: slot 2e names the face that
// walks edge e forwards (surfedge +e), slot 2e + 1 the face that walks it
// backwards (-e), -1 for none or "not to be merged". When face b is merged into
// face a, every slot naming b names a afterwards; optimizeFaces keeps that
// renaming in a union-find over face ids instead of rewriting the slots.

#include "input/BspTypes.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace brushlight {

class BspFile;
class ConversionJob;
class MapModel;

// The pipeline stage ("Optimizing faces...", one step per edge). Stops at once
// after a merge when the job is cancelled. Logs the face count reduction when
// there is one.
void optimizeFaces(MapModel& map, ConversionJob& job);

// Joins face b into face a across their shared edge: a's loop from just after
// the edge round to just before it, then b's likewise, placed in a free
// stretch of surfedges or appended; the old stretches are released. a gets the
// merged marker, b numedges 0. Returns false, changing nothing, when the joined
// loop would not fit a face's 16-bit edge count or would not stay a simple
// polygon (isSimpleLoop with the edge-side slots as they stand). Every way of
// doing the merges goes through here, so they all refuse the same merges.
bool mergeFaces(BspFile& map, std::int32_t a, std::int32_t b, std::int32_t edge, const std::vector<std::int32_t>& sides);

// Whether a loop of surfedges is a simple polygon once the +g/-g pairs that
// the edge pair removal will take out are gone (pairs side by side, the first
// and the last entry counting as neighbours, repeatedly, of edges whose slot
// in sides still names a face): at least three corners and no point visited
// twice. Faces merged around a hole would run over a bridge edge twice, and
// faces that touch at a corner besides their shared edges would pinch there;
// viewers cannot triangulate either.
bool isSimpleLoop(const BspFile& map, const std::vector<std::int32_t>& loop, const std::vector<std::int32_t>& sides);

// Removes a +edge/-edge pair standing side by side in the face's loop (the
// first and the last surfedge count as neighbours); the face gets the merged
// marker. False when the first occurrence of the edge has no such neighbour.
bool removeEdgePair(BspFile& map, std::int32_t face, std::int32_t edge);

// Equal bit for bit, or every component within 0.0002 and the squared
// distance below 0.0002 squared.
bool sameNormal(const Vec3& a, const Vec3& b);

// The steps of the stage around the merging, for any way of doing the merges.
//
// The edge-side slots after screening: both slots of an edge are -1 unless its
// two faces may be merged across it (two sides, a texinfo the options allow,
// one output cluster with visibility on, the same normal, and neither face on
// surfedges that another face uses too, which only a hostile file makes).
// Lit faces (a lightmap in job.light) merge only with lit faces of the same
// texinfo and the same layered style, and only where every merge they could
// make keeps the merged lightmap within a page; unlit ones only with unlit ones.
std::vector<std::int32_t> screenedEdgeSides(const BspFile& map, const ConversionJob& job);
// After the merges: the lightmap of every lit face merged into another (holder
// gives the face that now holds a face's edges, the face itself when none)
// joins the holder's lightmap in job.light, to be packed as one rectangle.
void joinMergedLightmaps(const BspFile& map, ConversionJob& job, const std::function<std::int32_t(std::int32_t)>& holder);
// The result of repeated passes of removeEdgePair over the edges whose slots
// still name a face (after merging, one face on both sides) until a pass
// removes nothing, without the passes' cost: a loop of nested pairs needs a
// pass per pair, so each pass checks only the edges a removal may have freed,
// and the loops are edited as linked lists. Returns false when the job was
// cancelled between passes.
bool removeEdgePairs(BspFile& map, std::vector<std::int32_t>& sides, const ConversionJob& job);
// Shrinks surfedges, empties the free ranges, drops faces of fewer than three
// edges from their model's range and logs the reduction.
void finishFaceOptimization(MapModel& map, ConversionJob& job);

} // namespace brushlight
