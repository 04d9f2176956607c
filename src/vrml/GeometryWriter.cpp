#include "vrml/GeometryWriter.h"

#include "extract/ResourceLookup.h"
#include "input/FaceGeometry.h"
#include "job/ConversionJob.h"
#include "light/LightTable.h"
#include "model/FaceOutline.h"
#include "model/MapModel.h"
#include "vrml/ClusterWriter.h"
#include "vrml/FacesetPipeline.h"
#include "vrml/LitGeometry.h"
#include "vrml/ResourceUrl.h"
#include "vrml/TexCoordOrder.h"
#include "vrml/VrmlWriter.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <strings.h>

namespace brushlight {

namespace {

std::int32_t surfaceKind(const BspTexinfo& texinfo) { return texinfo.flags & kSurfKindMask; }

// Appearance comparison: the same texinfo record is equal; otherwise by surface
// kind, then (with textures) by texture name without regard to letter case.
int compareAppearance(const FacePair& a, const FacePair& b, bool byTexture)
{
    if (a.lightPage != b.lightPage) // faces on one lightmap page share a Shape
        return a.lightPage < b.lightPage ? -1 : 1;
    if (a.lightStyle != b.lightStyle) // and one style layer
        return a.lightStyle < b.lightStyle ? -1 : 1;
    if (a.texinfo == b.texinfo)
        return 0;
    const std::int32_t ka = surfaceKind(*a.texinfo), kb = surfaceKind(*b.texinfo);
    if (ka != kb)
        return ka < kb ? -1 : 1;
    return byTexture ? strcasecmp(a.texinfo->texture, b.texinfo->texture) : 0;
}

// Face order: in visibility mode by output cluster first, then by
// appearance (compareAppearance, with textures by name).
struct FaceOrder {
    bool byTexture;
    bool byCluster;
};

// Vertex indexes order as signed 16-bit values, so 32768 and above come first.
bool vertexBefore(std::uint16_t a, std::uint16_t b)
{
    return static_cast<std::int16_t>(a) < static_cast<std::int16_t>(b);
}

// Whether collectFaces keeps a face: drawable (not sky, not no-draw) with
// at least three edges.
bool drawnFace(const BspFace& face, const BspTexinfo& texinfo)
{
    return (texinfo.flags & (kSurfSky | kSurfNoDraw)) == 0 && face.numedges > 2;
}

// The corners of the faces of the model that collectFaces keeps.
std::size_t drawnCorners(const MapModel& map, const BspModel& model)
{
    std::size_t corners = 0;
    for (std::int32_t i = 0; i < model.numfaces; ++i) {
        const BspFace& face = map.faces[model.firstface + i];
        if (drawnFace(face, map.texinfo[face.texinfo]))
            corners += static_cast<std::size_t>(face.numedges);
    }
    return corners;
}

// Collects the model's drawable faces (not sky, not no-draw, at least three
// edges) in face order and cuts them into facesets. With light, an opaque
// face with a lightmap takes its page (see-through ones stay lit by the viewer),
// and with styleLayers its layer's style.
void collectFaces(const MapModel& map, const BspModel& model, const FaceOrder& order, const LightTable* light,
                  ModelFaces& out, bool styleLayers = false)
{
    out.pairs.reserve(static_cast<std::size_t>(std::max(model.numfaces, 0)));
    for (std::int32_t i = 0; i < model.numfaces; ++i) {
        const BspFace& face = map.faces[model.firstface + i];
        const BspTexinfo& texinfo = map.texinfo[face.texinfo];
        if (drawnFace(face, texinfo)) {
            std::int32_t page = -1, style = -1;
            if (light && face.lightmap >= 0 && surfaceKind(texinfo) == 0) {
                page = light->placement(face.lightmap).page;
                if (styleLayers)
                    style = light->placement(face.lightmap).layerStyle;
            }
            out.pairs.push_back({&face, &texinfo, page, style});
        }
    }
    // The sort compares each texinfo's rank among the model's ones, in the
    // appearance order (surface kind, then the texture name regardless of
    // case): the same order as FaceOrder's, without a name comparison per
    // step. Equal faces keep file order.
    std::vector<const BspTexinfo*> used;
    std::vector<std::int32_t> rank(static_cast<std::size_t>(map.texinfo.count()), -1);
    for (const FacePair& pair : out.pairs) {
        std::int32_t& slot = rank[static_cast<std::size_t>(pair.texinfo - map.texinfo.data())];
        if (slot < 0) {
            slot = 0;
            used.push_back(pair.texinfo);
        }
    }
    auto appearanceBefore = [&](const BspTexinfo* a, const BspTexinfo* b) {
        const std::int32_t ka = surfaceKind(*a), kb = surfaceKind(*b);
        if (ka != kb)
            return ka < kb;
        return order.byTexture && strcasecmp(a->texture, b->texture) < 0;
    };
    std::sort(used.begin(), used.end(), appearanceBefore);
    for (std::size_t i = 0, r = 0; i < used.size(); ++i) {
        if (i > 0 && appearanceBefore(used[i - 1], used[i]))
            ++r;
        rank[static_cast<std::size_t>(used[i] - map.texinfo.data())] = static_cast<std::int32_t>(r);
    }
    auto rankOf = [&](const FacePair& p) { return rank[static_cast<std::size_t>(p.texinfo - map.texinfo.data())]; };
    // Faces of one rank have one appearance, so with no clusters, pages or
    // layers the ranks alone make the order: a counting sort, stable.
    const bool byRankAlone = !order.byCluster && std::all_of(out.pairs.begin(), out.pairs.end(), [](const FacePair& p) {
        return p.lightPage < 0 && p.lightStyle < 0;
    });
    if (byRankAlone) {
        std::vector<std::size_t> places(used.size() + 1, 0);
        for (const FacePair& pair : out.pairs)
            ++places[static_cast<std::size_t>(rankOf(pair)) + 1];
        for (std::size_t r = 1; r < places.size(); ++r)
            places[r] += places[r - 1];
        std::vector<FacePair> sorted(out.pairs.size());
        for (const FacePair& pair : out.pairs)
            sorted[places[static_cast<std::size_t>(rankOf(pair))]++] = pair;
        out.pairs.swap(sorted);
    } else {
        std::stable_sort(out.pairs.begin(), out.pairs.end(), [&](const FacePair& a, const FacePair& b) {
            if (order.byCluster && a.face->lightofs != b.face->lightofs)
                return a.face->lightofs < b.face->lightofs;
            if (a.lightPage != b.lightPage)
                return a.lightPage < b.lightPage;
            if (a.lightStyle != b.lightStyle)
                return a.lightStyle < b.lightStyle;
            return rankOf(a) < rankOf(b);
        });
    }
    // Neighbours are equal in the face order exactly when they share the
    // cluster (when it counts), the page, the layer and the rank.
    auto sameFaceset = [&](const FacePair& a, const FacePair& b) {
        return (!order.byCluster || a.face->lightofs == b.face->lightofs) && a.lightPage == b.lightPage
            && a.lightStyle == b.lightStyle && rankOf(a) == rankOf(b);
    };
    const auto count = static_cast<std::int32_t>(out.pairs.size());
    for (std::int32_t i = 0; i < count;) {
        std::int32_t end = i + 1;
        while (end < count && sameFaceset(out.pairs[i], out.pairs[end]))
            ++end;
        out.facesets.push_back({i, end - i});
        i = end;
    }
}

// The distinct vertexes of the kept faces in vertex order; a mark per map
// vertex (a byte: no bit to pick out) sees each one once.
void collectVertexes(const MapModel& map, ModelFaces& out)
{
    std::vector<std::uint8_t> seen(map.vertexes.size(), 0);
    out.vertexList.reserve(map.vertexes.size());
    for (const FacePair& pair : out.pairs)
        for (std::int32_t c = 0; c < pair.face->numedges; ++c) {
            const auto v = static_cast<std::uint16_t>(cornerVertex(map, *pair.face, c));
            if (seen[v] == 0) {
                seen[v] = 1;
                out.vertexList.push_back(v);
            }
        }
    if (out.vertexList.size() * 16 < seen.size()) {
        std::sort(out.vertexList.begin(), out.vertexList.end(), vertexBefore);
    } else {
        // Most of the map's vertexes (the world model): the marks read out
        // in vertex order, 32768 and above first, list them without sorting.
        out.vertexList.clear();
        for (std::size_t v = 0x8000; v < seen.size(); ++v)
            if (seen[v])
                out.vertexList.push_back(static_cast<std::uint16_t>(v));
        for (std::size_t v = 0; v < seen.size() && v < 0x8000; ++v)
            if (seen[v])
                out.vertexList.push_back(static_cast<std::uint16_t>(v));
    }
    out.vertexPositions.assign(map.vertexes.size(), 0);
    for (std::size_t i = 0; i < out.vertexList.size(); ++i)
        out.vertexPositions[out.vertexList[i]] = static_cast<std::int32_t>(i);
}

// Visibility mode: facesets of one appearance (in different clusters) share
// one Appearance node; a faceset whose appearance is its own keeps none.
void shareAppearances(ModelFaces& faces, bool byTexture, std::deque<std::int32_t>& slots)
{
    std::vector<std::size_t> byAppearance(faces.facesets.size());
    for (std::size_t i = 0; i < byAppearance.size(); ++i)
        byAppearance[i] = i;
    auto pairOf = [&](std::size_t i) -> const FacePair& { return faces.pairs[faces.facesets[i].first]; };
    std::stable_sort(byAppearance.begin(), byAppearance.end(), [&](std::size_t a, std::size_t b) {
        return compareAppearance(pairOf(a), pairOf(b), byTexture) < 0;
    });
    for (std::size_t i = 0; i < byAppearance.size();) {
        std::size_t end = i + 1;
        while (end < byAppearance.size()
               && compareAppearance(pairOf(byAppearance[i]), pairOf(byAppearance[end]), byTexture) == 0)
            ++end;
        if (end - i > 1) {
            std::int32_t* slot = &slots.emplace_back(0);
            for (std::size_t k = i; k < end; ++k)
                faces.facesets[byAppearance[k]].appearanceSlot = slot;
        }
        i = end;
    }
}

// How each face of a faceset is written: as its polygon, as triangles that
// cover it exactly, or not at all. Each Shape's viewer either fans its
// polygons (a convex Shape) or triangulates them (one that may be concave).
void outlineFaces(const MapModel& map, const FacePair* faces, std::int32_t faceCount, double tolerance, PolygonUse use,
                  std::vector<FaceOutline>& outlines)
{
    outlines.clear();
    outlines.reserve(static_cast<std::size_t>(std::max(faceCount, 0)));
    for (std::int32_t f = 0; f < faceCount; ++f)
        outlines.push_back(outlineFace(map, *faces[f].face, tolerance, use));
}

// Writes the indexes of a faceset's corners, last surfedge first, laid out as
// coordIndex and texCoordIndex are: ", " between indexes, "-1," ending every
// face but the last one written, one line per face. Returns the faces done
// (all of them unless the job was cancelled), which the caller counts for
// its progress. indexOf gets the corner's place among the faceset's corners
// (face by face, each face's in surfedge order). A face written as
// triangles has "-1, " between them; a face that covers no area writes no
// line.
template <typename IndexOf>
std::int32_t writeCornerIndexes(VrmlWriter& writer, const ConversionJob& job, const FacePair* faces,
                                const std::vector<FaceOutline>& outlines, IndexOf indexOf)
{
    const auto faceCount = static_cast<std::int32_t>(outlines.size());
    std::int32_t lastWritten = faceCount - 1;
    while (lastWritten >= 0 && outlines[lastWritten].kind == FaceOutline::Kind::nothing)
        --lastWritten;
    // A cancelled run's file is discarded, so the loop may stop anywhere.
    std::int32_t firstCorner = 0; // the face's first corner among the faceset's
    std::vector<std::int32_t> line; // a polygon's indexes, last corner first
    std::int32_t f = 0;
    for (; f < faceCount && !job.cancelled(); ++f) {
        const BspFace& face = *faces[f].face;
        const FaceOutline& outline = outlines[f];
        const std::int32_t n = face.numedges;
        const std::int32_t first = firstCorner;
        firstCorner += n;
        if (outline.kind == FaceOutline::Kind::nothing)
            continue;
        const bool lastFace = f == lastWritten;
        // Corner c of the face (surfedge order).
        auto corner = [&](std::int32_t c) { return indexOf(first + c); };
        if (outline.kind == FaceOutline::Kind::triangles) {
            const std::vector<std::int32_t>& t = outline.triangles;
            for (std::size_t k = 0; k < t.size(); k += 3) {
                if (k > 0)
                    writer.putText(", -1, ");
                // Reversed, as a polygon's corners are.
                writer.putIntAndComma(corner(t[k + 2])).putIntAndComma(corner(t[k + 1])).putInt(corner(t[k]));
            }
            if (!lastFace)
                writer.putText(", -1,");
            writer.putChar('\n');
        } else {
            line.resize(static_cast<std::size_t>(n));
            for (std::int32_t k = 0; k < n; ++k)
                line[static_cast<std::size_t>(n - 1 - k)] = corner(k);
            writer.putIndexLine(line.data(), line.size(), lastFace);
        }
    }
    return f;
}

// Points first to end of the body of a model's Coordinate point list: one
// point a line, "," after each but the list's last. Returns the points
// written (all unless the job was cancelled), a progress step each.
std::int32_t writeCoordinatePoints(VrmlWriter& writer, const ConversionJob& job, const ModelFaces& model,
                                   std::size_t first, std::size_t end)
{
    const MapModel& map = *job.map;
    std::size_t i = first;
    for (; i < end && !job.cancelled(); ++i) {
        double xyz[3];
        writer.positionOf(map.vertexes[model.vertexList[i]], xyz);
        if (i + 1 < model.vertexList.size())
            writer.putNumbersAndComma(xyz, 3);
        else
            writer.putNumbers(xyz, 3).putChar('\n');
    }
    return static_cast<std::int32_t>(i - first);
}

// The points of a piece of the Coordinate point list: first and end.
std::pair<std::size_t, std::size_t> pieceOf(const ModelFaces& model, std::size_t piece)
{
    const std::size_t first = std::min(piece * kPointsPerPiece, model.vertexList.size());
    return {first, std::min(first + kPointsPerPiece, model.vertexList.size())};
}

// The body of a TextureCoordinate's point list: the coordinates in written
// order, ",\n" between them and a line break after the last.
void writeTexCoordPoints(VrmlWriter& writer, const PreparedTexCoords& texCoords)
{
    const std::vector<TexCoord>& coords = texCoords.coords;
    for (std::size_t k = 0; k < coords.size(); ++k) {
        const CornerRecord& r = texCoords.corners[texCoords.order[coords[k].first]];
        const double uv[2] = {r.u, r.v};
        if (k + 1 < coords.size())
            writer.putNumbersAndComma(uv, 2);
        else
            writer.putNumbers(uv, 2);
    }
    writer.putChar('\n');
}

// Appends a list body laid out apart when the writer stands where it was
// laid out for, else writes it with write (which returns its count); returns
// the body's count.
template <typename Write>
std::int32_t writeList(VrmlWriter& writer, const PreparedFaceset::List& list, Write write)
{
    return writer.appendList(list.text) ? list.count : write();
}

} // namespace

bool beginAppearance(VrmlWriter& writer, std::int32_t* slot)
{
    writer.putText("appearance ");
    if (slot && *slot != 0) {
        writer.useName(*slot);
        return false;
    }
    if (slot) {
        *slot = writer.newNodeId();
        writer.defName(*slot);
    }
    return true;
}

std::string textureUrl(const BspTexinfo& texinfo) { return extractedFileUrl(std::string(texinfo.texture) + ".gif"); }

void writeAppearance(VrmlWriter& writer, const BspTexinfo& texinfo, bool textured, std::int32_t* slot,
                     std::string_view url)
{
    if (!beginAppearance(writer, slot))
        return;
    writer.putText("Appearance {\n");
    const std::int32_t kind = surfaceKind(texinfo);
    const bool warp = (kind & kSurfWarp) != 0;
    // The X3D world's translucent surfaces are unlit, as the game draws them:
    // no Material, their colour and opacity in the faceset's ColorRGBA.
    const bool unlit = writer.x3d() && translucentOpacity(kind) > 0;
    // An untextured surface gets a colour, a see-through one its transparency.
    if (!unlit && (kind != 0 || !textured)) {
        writer.putText("material Material {\n");
        if (!textured)
            writer.putText("diffuseColor ").putText(warp ? "0 0 1" : "0.5 0.5 0.5").putText("\nambientIntensity 1\n");
        if (kind != 0)
            writer.putText("transparency ").putNumber(warp ? 0.5 : (kind & kSurfTrans66) ? 0.66 : 0.33).putChar('\n');
        writer.putText("}\n");
    }
    if (textured) {
        const std::string found = url.empty() ? textureUrl(texinfo) : std::string();
        writer.putText("texture ImageTexture {\nurl ").putString(url.empty() ? found : url).putText("\n}\n");
    }
    writer.putText("}\n");
}

namespace {

// Whole-texture offsets of a face: the floor of its smallest u and v.
using TexOffset = std::pair<float, float>;

// Working storage of the texture coordinate functions, one per thread, so
// the facesets a thread prepares one after another reuse its tables.
struct TexCoordWork {
    std::vector<TexOffset> offsets;   // per face
    std::vector<std::int32_t> order;  // the corner records in (u, v) order
    TexCoordSortWork sort;
    std::vector<TexCoord> byUses;     // numberTexCoords's sort
    std::vector<std::int32_t> usePlaces; // its places, per count of uses
    std::vector<std::int32_t> byKey;  // the records by faceCornerKey
    std::vector<std::int32_t> own;    // each record's own coordinate index
};

TexCoordWork& texCoordWork()
{
    thread_local TexCoordWork work;
    return work;
}

// One corner record per corner of the faces, in corner order, u and v from
// each face's own texture axes in texture widths and heights; per face its
// offsets.
void cornerTexCoords(const BspFile& map, const FacePair* faces, std::int32_t faceCount, std::uint32_t size,
                     std::vector<CornerRecord>& corners, std::vector<TexOffset>& offsets)
{
    const float du = 1.0f / static_cast<float>(textureWidth(size));
    const float dv = -1.0f / static_cast<float>(textureHeight(size));
    std::size_t total = 0;
    for (std::int32_t f = 0; f < faceCount; ++f)
        total += static_cast<std::size_t>(std::max<std::int32_t>(faces[f].face->numedges, 0));
    corners.resize(total);
    offsets.resize(static_cast<std::size_t>(std::max(faceCount, 0)));
    CornerRecord* out = corners.data();
    for (std::int32_t f = 0; f < faceCount; ++f) {
        const BspFace& face = *faces[f].face;
        const float* s = faces[f].texinfo->vecs[0];
        const float* t = faces[f].texinfo->vecs[1];
        float minU = 0, minV = 0;
        for (std::int32_t c = 0; c < face.numedges; ++c) {
            const auto vertex = static_cast<std::uint16_t>(cornerVertex(map, face, c));
            const Vec3& p = map.vertexes[vertex];
            const float u = du * (s[0] * p[0] + s[1] * p[1] + s[2] * p[2] + s[3]);
            const float v = dv * (t[0] * p[0] + t[1] * p[1] + t[2] * p[2] + t[3]);
            *out++ = {u, v, f, vertex};
            minU = c == 0 ? u : std::min(minU, u);
            minV = c == 0 ? v : std::min(minV, v);
        }
        offsets[f] = {std::floor(minU), std::floor(minV)};
    }
}

// Faces that meet at a texture coordinate share the smaller offset, so a
// texture running across them stays continuous; every corner is then moved by
// its face's offset. Uses work.order for the (u, v) order before the move.
void applySharedOffsets(std::vector<CornerRecord>& corners, TexCoordWork& work)
{
    work.order.resize(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i)
        work.order[i] = static_cast<std::int32_t>(i);
    sortByTexCoord(corners, work.order, work.sort);
    for (std::size_t i = 1; i < corners.size(); ++i) {
        const CornerRecord& a = corners[work.order[i - 1]];
        const CornerRecord& b = corners[work.order[i]];
        if (compareTexCoord(a, b) != 0)
            continue;
        TexOffset& oa = work.offsets[a.face];
        TexOffset& ob = work.offsets[b.face];
        oa.first = ob.first = std::min(oa.first, ob.first);
        oa.second = ob.second = std::min(oa.second, ob.second);
    }
    for (CornerRecord& r : corners) {
        r.u -= work.offsets[r.face].first;
        r.v -= work.offsets[r.face].second;
    }
}

// One texture coordinate per run of (u, v)-ordered records equal to their predecessor.
void texCoordRuns(const std::vector<CornerRecord>& corners, const std::vector<std::int32_t>& order,
                  std::vector<TexCoord>& coords)
{
    coords.clear();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || compareTexCoord(corners[order[i - 1]], corners[order[i]]) != 0)
            coords.push_back({static_cast<std::int32_t>(i), 0});
        ++coords.back().uses;
    }
}

// True when the coordinates are the four corners of the unit square, in (u, v) order.
bool isUnitSquare(const std::vector<CornerRecord>& corners, const std::vector<std::int32_t>& order,
                  const std::vector<TexCoord>& coords)
{
    static constexpr float kUnitSquare[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    if (coords.size() != 4)
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const CornerRecord& r = corners[order[coords[i].first]];
        if (!(nearlyEqual(r.u, kUnitSquare[i][0]) && nearlyEqual(r.v, kUnitSquare[i][1])))
            return false;
    }
    return true;
}

// Puts the coordinates in written order and gives every record (by its place
// in corner order) its run's position: plain output lists the most used first
// (the index texts stay short); compressed output, and the shared unit square,
// keep the (u, v) order.
void numberTexCoords(const std::vector<std::int32_t>& order, std::vector<TexCoord>& coords, bool byUses,
                     TexCoordWork& work, std::vector<std::int32_t>& texCoordIndexes)
{
    if (byUses) {
        // A counting sort, most uses first, equal ones keeping (u, v) order:
        // the order of a stable sort by uses.
        std::int32_t most = 0;
        for (const TexCoord& c : coords)
            most = std::max(most, c.uses);
        std::vector<std::int32_t>& places = work.usePlaces;
        places.assign(static_cast<std::size_t>(most) + 1, 0);
        for (const TexCoord& c : coords)
            ++places[most - c.uses];
        std::int32_t place = 0;
        for (std::int32_t& slot : places) {
            const std::int32_t count = slot;
            slot = place;
            place += count;
        }
        work.byUses.resize(coords.size());
        for (const TexCoord& c : coords)
            work.byUses[places[most - c.uses]++] = c;
        coords.swap(work.byUses);
    }
    texCoordIndexes.resize(order.size());
    for (std::size_t k = 0; k < coords.size(); ++k)
        for (std::int32_t r = coords[k].first; r < coords[k].first + coords[k].uses; ++r)
            texCoordIndexes[order[r]] = static_cast<std::int32_t>(k);
}

} // namespace

void writeTexCoords(VrmlWriter& writer, const PreparedTexCoords& texCoords, const ListText* points)
{
    writer.putText("texCoord ");
    if (texCoords.unitSquare) {
        if (writer.unitTexCoordId != 0) {
            writer.useName(writer.unitTexCoordId);
            return;
        }
        writer.unitTexCoordId = writer.newNodeId();
        writer.defName(writer.unitTexCoordId);
    }
    writer.putText("TextureCoordinate {\npoint [\n");
    if (!points || !writer.appendList(*points))
        writeTexCoordPoints(writer, texCoords);
    writer.putText("]\n}\n");
}

namespace {

// Whether some face of the records visits one vertex at two of its corners
// (a face's records are side by side).
bool someFaceRepeatsAVertex(const std::vector<CornerRecord>& corners)
{
    for (std::size_t first = 0; first < corners.size();) {
        std::size_t end = first + 1;
        while (end < corners.size() && corners[end].face == corners[first].face)
            ++end;
        for (std::size_t c = first + 1; c < end; ++c)
            for (std::size_t k = first; k < c; ++k)
                if (corners[k].vertex == corners[c].vertex)
                    return true;
        first = end;
    }
    return false;
}

// Each corner's texture coordinate index: that of the first record of its
// face and vertex when the records, in (u, v) order, are sorted by key
// (std::sort). Where every key belongs to one corner only (the face numbers
// fit the key and no face visits a vertex twice), that is its own record,
// whose index numberTexCoords gave it; otherwise the records are sorted by
// key and searched.
void indexTexCoords(const BspFile& map, const FacePair* faces, std::int32_t faceCount,
                    const std::vector<CornerRecord>& corners, TexCoordWork& work,
                    std::vector<std::int32_t>& texCoordIndexes)
{
    if (faceCount <= 0x10000 && !someFaceRepeatsAVertex(corners))
        return;
    auto keyOf = [&corners](std::int32_t r) { return faceCornerKey(corners[r].face, corners[r].vertex); };
    work.byKey = work.order;
    std::sort(work.byKey.begin(), work.byKey.end(), [&](std::int32_t a, std::int32_t b) { return keyOf(a) < keyOf(b); });
    work.own = texCoordIndexes;
    std::int32_t corner = 0;
    for (std::int32_t f = 0; f < faceCount; ++f)
        for (std::int32_t c = 0; c < faces[f].face->numedges; ++c) {
            const std::int32_t key = faceCornerKey(f, static_cast<std::uint16_t>(cornerVertex(map, *faces[f].face, c)));
            const auto found = std::lower_bound(work.byKey.begin(), work.byKey.end(), key,
                                                [&](std::int32_t r, std::int32_t k) { return keyOf(r) < k; });
            texCoordIndexes[corner++] = work.own[*found];
        }
}

} // namespace

void wallCornerCoords(const BspFile& map, const FacePair* faces, std::int32_t faceCount, std::uint32_t size,
                      std::vector<CornerRecord>& corners)
{
    TexCoordWork& work = texCoordWork();
    cornerTexCoords(map, faces, faceCount, size, corners, work.offsets);
    applySharedOffsets(corners, work);
}

void prepareTexCoords(const BspFile& map, const FacePair* faces, std::int32_t faceCount, std::uint32_t size,
                      bool compressed, PreparedTexCoords& out)
{
    TexCoordWork& work = texCoordWork();
    std::vector<CornerRecord>& corners = out.corners;
    cornerTexCoords(map, faces, faceCount, size, corners, work.offsets);
    applySharedOffsets(corners, work);
    // The moved coordinates' order, from the order before the move.
    sortByTexCoord(corners, work.order, work.sort);
    texCoordRuns(corners, work.order, out.coords);
    out.unitSquare = isUnitSquare(corners, work.order, out.coords);
    numberTexCoords(work.order, out.coords, !out.unitSquare && !compressed, work, out.indexes);
    indexTexCoords(map, faces, faceCount, corners, work, out.indexes);
    out.order = work.order;
}

namespace {

// The colour of each polygon of an unlit, translucent faceset (colorPerVertex
// FALSE): white over a texture, which then shows as it is, else the plain
// world's colour of an untextured surface (blue water, grey); its alpha the
// surface's opacity.
void writeUnlitColors(VrmlWriter& writer, const std::vector<FaceOutline>& outlines, bool textured, bool warp,
                      float opacity)
{
    std::size_t polygons = 0;
    for (const FaceOutline& outline : outlines)
        polygons += outline.kind == FaceOutline::Kind::polygon     ? 1
                    : outline.kind == FaceOutline::Kind::triangles ? outline.triangles.size() / 3
                                                                    : 0;
    const double c = textured ? 1.0 : warp ? 0.0 : 0.5;
    const double rgba[4] = {c, c, textured || warp ? 1.0 : 0.5, opacity};
    writer.putText("color ColorRGBA {\ncolor [\n");
    for (std::size_t i = 0; i < polygons; ++i) {
        if (i > 0)
            writer.putText(",\n");
        writer.putNumbers(rgba, 4);
    }
    writer.putText("\n]\n}\n");
}

} // namespace

PrepareSettings prepareSettings(const VrmlWriter& writer)
{
    // A written coordinate is rounded to the last of its digits.
    const double step = std::pow(10.0, -writer.precision);
    PrepareSettings settings{writer.scale > 0 ? step / writer.scale : 0.0, writer.compressed()};
    settings.shapeDepth = writer.depth();
    settings.precision = writer.precision;
    settings.scale = writer.scale;
    settings.centre = writer.centre;
    return settings;
}

namespace {

// The writer a thread lays list bodies out with, in the mode and with the
// digits and view of the settings.
VrmlWriter& listWriter(const PrepareSettings& settings)
{
    thread_local std::unique_ptr<VrmlWriter> writers[2]; // plain, compressed
    std::unique_ptr<VrmlWriter>& writer = writers[settings.compressed ? 1 : 0];
    if (!writer)
        writer = std::make_unique<VrmlWriter>(settings.compressed);
    writer->precision = settings.precision;
    writer->scale = settings.scale;
    writer->centre = settings.centre;
    return *writer;
}

// Lays a list body out with the writer at depth: write writes it and
// returns its count.
template <typename Write>
void formatList(VrmlWriter& writer, PreparedFaceset::List& list, std::int32_t depth, Write write)
{
    writer.beginList(depth);
    list.count = write();
    writer.endList(list.text);
}

// The depths writeFaceset writes a Shape's lists at when the Shape starts at
// settings.shapeDepth: the lists of an IndexedFaceSet three deeper, the point
// lists of its nodes four.
std::int32_t listDepth(const PrepareSettings& settings) { return settings.shapeDepth + 3; }
std::int32_t nodeListDepth(const PrepareSettings& settings) { return settings.shapeDepth + 4; }

// Whether the faceset's lists are laid out apart (see kMinCornersToFormat).
bool formatsLists(const PrepareSettings& settings, const PreparedFaceset& out)
{
    return settings.formatLists && out.coordIndexes.size() >= FacesetPipeline::kMinCornersToFormat;
}

} // namespace

std::size_t coordinatePieces(const ModelFaces& model)
{
    return (model.vertexList.size() + kPointsPerPiece - 1) / kPointsPerPiece;
}

void formatCoordinatePoints(const ConversionJob& job, const ModelFaces& model, const PrepareSettings& settings,
                            std::size_t piece, PreparedFaceset::List& out)
{
    VrmlWriter& writer = listWriter(settings);
    const std::pair<std::size_t, std::size_t> points = pieceOf(model, piece);
    formatList(writer, out, nodeListDepth(settings),
               [&] { return writeCoordinatePoints(writer, job, model, points.first, points.second); });
}

std::uint32_t facesetTextureSize(const ConversionJob& job, const ModelFaces& model, const Faceset& faceset)
{
    return job.doTextures ? textureSize(job.resources(), model.pairs[faceset.first].texinfo->texture) : 0;
}

namespace {

// Whether the faceset's Shape has the plain texture coordinates (textured, no light).
bool hasPlainTexCoords(const ConversionJob& job, const FacePair* faces, std::uint32_t size)
{
    // A texture without a usable size is written untextured, like a missing one.
    return job.doTextures && usableTextureSize(size) && faces[0].lightPage < 0;
}

} // namespace

void prepareFacesetShape(const ConversionJob& job, const ModelFaces& model, const Faceset& faceset,
                         const PrepareSettings& settings, PreparedFaceset& out)
{
    if (job.cancelled())
        return;
    const MapModel& map = *job.map;
    const FacePair* faces = model.pairs.data() + faceset.first;
    out.mayBeConcave = job.doOptfaces
        && std::any_of(faces, faces + faceset.count,
                       [](const FacePair& p) { return p.face->planenum == kMergedFacePlane; });
    outlineFaces(map, faces, faceset.count, settings.tolerance,
                 out.mayBeConcave ? PolygonUse::triangulated : PolygonUse::fanned, out.outlines);
    out.coordIndexes.clear();
    for (std::int32_t f = 0; f < faceset.count; ++f)
        for (std::int32_t c = 0; c < faces[f].face->numedges; ++c)
            out.coordIndexes.push_back(
                model.vertexPositions[static_cast<std::uint16_t>(cornerVertex(map, *faces[f].face, c))]);
    if (formatsLists(settings, out)) {
        VrmlWriter& writer = listWriter(settings);
        formatList(writer, out.coordIndex, listDepth(settings), [&] {
            return writeCornerIndexes(writer, job, faces, out.outlines,
                                      [&](std::int32_t corner) { return out.coordIndexes[corner]; });
        });
    }
}

void prepareFacesetTexCoords(const ConversionJob& job, const ModelFaces& model, const Faceset& faceset,
                             std::uint32_t size, const PrepareSettings& settings, PreparedFaceset& out)
{
    if (job.cancelled())
        return;
    const MapModel& map = *job.map;
    const FacePair* faces = model.pairs.data() + faceset.first;
    const bool textured = job.doTextures && usableTextureSize(size);
    if (textured && faces[0].lightPage >= 0)
        wallCornerCoords(map, faces, faceset.count, size, out.wall);
    else if (textured)
        prepareTexCoords(map, faces, faceset.count, size, settings.compressed, out.texCoords);
    if (faces[0].lightPage >= 0) {
        lightmapCornerCoords(map, *job.light, faces, faceset.count, out.lightmap);
        if (settings.formatLists && out.lightmap.size() / 2 >= FacesetPipeline::kMinCornersToFormat) {
            VrmlWriter& writer = listWriter(settings);
            const std::int32_t depth = settings.shapeDepth + litPointListDepth(textured, faces[0].lightStyle >= 0);
            formatList(writer, out.lightmapPoints, depth, [&] {
                writeLightmapPoints(writer, out.lightmap);
                return 0;
            });
            if (textured)
                formatList(writer, out.wallPoints, depth, [&] {
                    writeWallPoints(writer, out.wall);
                    return 0;
                });
        }
    }
    if (settings.formatLists && hasPlainTexCoords(job, faces, size)
        && out.texCoords.indexes.size() >= FacesetPipeline::kMinCornersToFormat) {
        VrmlWriter& writer = listWriter(settings);
        formatList(writer, out.texCoordPoints, nodeListDepth(settings), [&] {
            writeTexCoordPoints(writer, out.texCoords);
            return 0;
        });
    }
}

void finishPreparedFaceset(const ConversionJob& job, const ModelFaces& model, const Faceset& faceset,
                           std::uint32_t size, const PrepareSettings& settings, PreparedFaceset& out)
{
    // A part that a cancel cut short leaves the record incomplete: the
    // writer, which stops too, then prepares it itself.
    if (job.cancelled())
        return;
    const FacePair* faces = model.pairs.data() + faceset.first;
    out.textureSize = size;
    const bool plainTexCoords = hasPlainTexCoords(job, faces, size);
    if (plainTexCoords)
        out.textureUrl = textureUrl(*faces[0].texinfo);
    if (formatsLists(settings, out) && plainTexCoords) {
        VrmlWriter& writer = listWriter(settings);
        formatList(writer, out.texCoordIndex, listDepth(settings), [&] {
            return writeCornerIndexes(writer, job, faces, out.outlines,
                                      [&](std::int32_t corner) { return out.texCoords.indexes[corner]; });
        });
    }
    out.complete = true;
}

void prepareFaceset(const ConversionJob& job, const ModelFaces& model, const Faceset& faceset, std::uint32_t size,
                    const PrepareSettings& settings, PreparedFaceset& out)
{
    prepareFacesetShape(job, model, faceset, settings, out);
    prepareFacesetTexCoords(job, model, faceset, size, settings, out);
    finishPreparedFaceset(job, model, faceset, size, settings, out);
}

void writeFaceset(VrmlWriter& writer, const Faceset& faceset, ModelFaces& model, ConversionJob& job)
{
    const FacePair* faces = model.pairs.data() + faceset.first;
    const BspTexinfo& texinfo = *faces[0].texinfo;

    PreparedFaceset prepared;
    const auto index = static_cast<std::int32_t>(&faceset - model.facesets.data());
    // A record from the pipeline holds its texture's size; the writer looks
    // it up only for a record it prepares itself.
    const bool taken = model.pipeline && model.pipeline->take(index, prepared) && prepared.complete;
    const std::uint32_t size = taken ? prepared.textureSize : facesetTextureSize(job, model, faceset);
    if (!taken)
        prepareFaceset(job, model, faceset, size, prepareSettings(writer), prepared);
    const bool textured = job.doTextures && usableTextureSize(size);
    if (job.doTextures && !textured)
        job.addSteps(2 * faceset.count);
    const std::vector<FaceOutline>& outlines = prepared.outlines;

    const std::int32_t lightPage = faces[0].lightPage;
    writer.putText("Shape {\n");
    if (lightPage >= 0)
        writeLitAppearance(writer, texinfo, textured, *job.light, lightPage, faces[0].lightStyle,
                           faceset.appearanceSlot);
    else
        writeAppearance(writer, texinfo, textured, faceset.appearanceSlot, prepared.textureUrl);
    writer.putText("geometry IndexedFaceSet { # ").putInt(faceset.count).putText(" faces\ncolorPerVertex FALSE\n");
    if (prepared.mayBeConcave)
        writer.putText("convex FALSE\n");

    writer.putText("coord ");
    if (model.coordinateSlot != 0) {
        writer.useName(model.coordinateSlot);
    } else {
        const std::int32_t id = writer.newNodeId();
        writer.defName(id).putText("Coordinate { # ").putInt(static_cast<std::int32_t>(model.vertexList.size()))
            .putText(" points\npoint [\n");
        // A step per point, counted once for the list (a shared counter).
        std::int32_t points = 0;
        if (prepared.coordinatePoints.empty())
            points = writeCoordinatePoints(writer, job, model, 0, model.vertexList.size());
        for (std::size_t piece = 0; piece < prepared.coordinatePoints.size(); ++piece)
            points += writeList(writer, prepared.coordinatePoints[piece], [&] {
                const auto [first, end] = pieceOf(model, piece);
                return writeCoordinatePoints(writer, job, model, first, end);
            });
        job.addSteps(points);
        writer.putText("]\n}\n");
        model.coordinateSlot = id;
    }

    writer.putText("coordIndex [\n");
    const std::vector<std::int32_t>& coordIndexes = prepared.coordIndexes;
    // The faces' steps are counted once for each list (a shared counter).
    job.addSteps(writeList(writer, prepared.coordIndex, [&] {
        return writeCornerIndexes(writer, job, faces, outlines,
                                  [&](std::int32_t corner) { return coordIndexes[corner]; });
    }));
    writer.putText("]\n");
    if (const float opacity = translucentOpacity(surfaceKind(texinfo)); writer.x3d() && opacity > 0)
        writeUnlitColors(writer, outlines, textured, (surfaceKind(texinfo) & kSurfWarp) != 0, opacity);

    // A record left incomplete by a cancel has no texture coordinates.
    if (lightPage >= 0 && prepared.complete && !job.cancelled()) {
        // One coordinate per corner in each set, so the corner's place is
        // its index in both.
        writeLitTexCoords(writer, prepared, textured, faces[0].lightStyle >= 0);
        writer.putText("texCoordIndex [\n");
        const std::int32_t done =
            writeCornerIndexes(writer, job, faces, outlines, [](std::int32_t corner) { return corner; });
        job.addSteps(textured ? 2 * done : 0);
        writer.putText("]\n");
    } else if (textured && prepared.complete && !job.cancelled()) {
        const std::vector<std::int32_t>& texCoordIndexes = prepared.texCoords.indexes;
        writeTexCoords(writer, prepared.texCoords, &prepared.texCoordPoints.text);
        if (!job.cancelled()) {
            writer.putText("texCoordIndex [\n");
            job.addSteps(2 * writeList(writer, prepared.texCoordIndex, [&] {
                return writeCornerIndexes(writer, job, faces, outlines,
                                          [&](std::int32_t corner) { return texCoordIndexes[corner]; });
            }));
            writer.putText("]\n");
        }
    }
    writer.putText("}\n}\n");
    ++writer.facesets;
}

ModelFaces collectModelFaces(const ConversionJob& job, std::int32_t model, const LightTable* light)
{
    ModelFaces faces;
    const MapModel& map = *job.map;
    if (model < 0 || model >= map.models.count())
        return faces;
    const bool visibilityMode = model == 0 && job.doVisibility && !map.clusterRoots.empty();
    collectFaces(map, map.models[model], FaceOrder{job.doTextures != 0, visibilityMode}, light, faces);
    if (!faces.pairs.empty())
        collectVertexes(map, faces);
    return faces;
}

std::vector<std::int32_t> writtenFacesets(const ConversionJob& job, std::int32_t model, const ModelFaces& faces)
{
    const MapModel& map = *job.map;
    std::vector<std::int32_t> written;
    written.reserve(faces.facesets.size());
    std::size_t outside = faces.facesets.size();
    if (model == 0 && job.doVisibility && !map.clusterRoots.empty()) {
        outside = facesetsOutsideClusters(faces);
        for (std::size_t i = outside; i < faces.facesets.size(); ++i)
            if (faceCluster(faces, faces.facesets[i]) < map.clusterCount)
                written.push_back(static_cast<std::int32_t>(i));
    }
    for (std::size_t i = 0; i < outside; ++i)
        written.push_back(static_cast<std::int32_t>(i));
    return written;
}

void appendWrittenTextures(const ConversionJob& job, std::int32_t model, std::vector<std::int32_t>& order)
{
    const MapModel& map = *job.map;
    const ModelFaces faces = collectModelFaces(job, model, nullptr);
    if (faces.vertexList.empty())
        return;
    for (const std::int32_t i : writtenFacesets(job, model, faces))
        order.push_back(map.findTexture(faces.pairs[faces.facesets[i].first].texinfo->texture));
}

PreparedModel::PreparedModel(const VrmlWriter& writer, const ConversionJob& job, std::int32_t model)
    : model_(model)
{
    const MapModel& map = *job.map;
    if (model < 0 || model >= map.models.count())
        return;
    visibilityMode_ = model == 0 && job.doVisibility && !map.clusterRoots.empty();
    const FaceOrder order{job.doTextures != 0, visibilityMode_};
    // The pipeline's threads are woken first and get going while this
    // thread collects the faces they are to prepare.
    pipeline_ = std::make_unique<FacesetPipeline>(drawnCorners(map, map.models[model]));
    collectFaces(map, map.models[model], order, writer.x3d() ? job.light.get() : nullptr, faces_,
                 writer.lightStyles != nullptr);
    if (faces_.pairs.empty() || job.cancelled()) {
        pipeline_.reset();
        return;
    }
    collectVertexes(map, faces_);
    if (faces_.vertexList.empty() || job.cancelled()) {
        pipeline_.reset();
        return;
    }
    // Other threads prepare the facesets in written order while this one
    // writes them. Outside clusters, the Shapes start at the writer's depth;
    // the pipeline lays their lists out when it shares the work.
    PrepareSettings settings = prepareSettings(writer);
    settings.formatLists = !visibilityMode_;
    pipeline_->start(job, faces_, writtenFacesets(job, model, faces_), settings);
    faces_.pipeline = pipeline_.get();
}

PreparedModel::~PreparedModel() = default;

void writeModelGeometry(VrmlWriter& writer, ConversionJob& job, std::int32_t model)
{
    PreparedModel prepared(writer, job, model);
    writeModelGeometry(writer, job, prepared);
}

void writeModelGeometry(VrmlWriter& writer, ConversionJob& job, PreparedModel& prepared)
{
    const MapModel& map = *job.map;
    ModelFaces& faces = prepared.faces_;
    if (!prepared.pipeline_ || job.cancelled())
        return;
    const BspModel& record = map.models[prepared.model_];
    const auto kept = static_cast<std::int32_t>(faces.pairs.size());
    job.addSteps((record.numfaces - kept) * (job.doTextures ? 3 : 1));
    if (prepared.model_ == 0)
        job.addSteps(map.vertexes.count() - static_cast<std::int32_t>(faces.vertexList.size()));

    std::deque<std::int32_t> sharedSlots; // stable addresses for the facesets
    std::size_t remaining = faces.facesets.size();
    if (prepared.visibilityMode_) {
        shareAppearances(faces, job.doTextures != 0, sharedSlots);
        // The facesets of the output clusters (they sort after the faces
        // outside every cluster) go inside Cluster nodes; the leading ones
        // outside every cluster are left for the plain pass.
        remaining = writeClusterNodes(writer, job, faces);
    }
    for (std::size_t i = 0; i < remaining && !job.cancelled(); ++i)
        writeFaceset(writer, faces.facesets[i], faces, job);

    writer.faces += static_cast<std::uint32_t>(kept);
    writer.vertexes += static_cast<std::uint32_t>(faces.vertexList.size());
    if (prepared.model_ > 0)
        ++writer.submodels;
    // Written once: the pipeline's threads are done with the faces.
    prepared.pipeline_.reset();
}

} // namespace brushlight
