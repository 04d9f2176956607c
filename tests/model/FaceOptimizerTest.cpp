#include "model/FaceOptimizer.h"

#include "input/FaceGeometry.h"
#include "input/InputFile.h"
#include "job/ConversionJob.h"
#include "light/LightTable.h"
#include "model/MapModel.h"
#include "model/VisibilityClustering.h"
#include "support/BspBuilder.h"
#include "support/LoadedMap.h"
#include "support/ReferenceFaceOptimizer.h"
#include "vrml/GeometryWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <tuple>

namespace brushlight {
namespace {

using test::BspBuilder;
using test::loadMap;
using test::getI32;
using test::lumpLength;
using test::lumpOffset;
using test::putI32;
using test::recordOffset;
using test::setLump;

// Two coplanar 64 x 64 quads on z = 0 sharing the edge x = 64.
BspBuilder twoQuads()
{
    BspBuilder b;
    b.polygon({{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {64, 0, 0}}, "e1u1/floor");
    b.polygon({{64, 0, 0}, {64, 64, 0}, {128, 64, 0}, {128, 0, 0}}, "e1u1/floor");
    return b;
}

// Three coplanar faces around the centre of a square, each sharing one edge
// with each of the others.
BspBuilder threeAroundAVertex()
{
    const Vec3 a{0, 0, 0}, b{0, 64, 0}, d{64, 64, 0}, e{64, 0, 0}, c{32, 32, 0};
    BspBuilder builder;
    builder.polygon({c, a, b}, "e1u1/floor");
    builder.polygon({c, b, d}, "e1u1/floor");
    builder.polygon({c, d, e, a}, "e1u1/floor");
    return builder;
}

// A 4 x 4 grid of coplanar quads: merges chain through faces that were merged before.
BspBuilder grid()
{
    BspBuilder b;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const float x = 32.f * i, y = 32.f * j;
            b.polygon({{x, y, 0}, {x, y + 32, 0}, {x + 32, y + 32, 0}, {x + 32, y, 0}}, "e1u1/floor");
        }
    return b;
}

std::vector<Vec3> corners(const MapModel& map, std::int32_t face)
{
    std::vector<Vec3> out;
    for (std::int32_t i = 0; i < map.faces[face].numedges; ++i)
        out.push_back(faceCorner(map, map.faces[face], i));
    return out;
}

std::string logText(const ConversionJob& job) { return std::string(job.log.bytes()); }

// Coplanar 32 x 32 quads on the cells (i, j) of a grid, in the order given.
BspBuilder cells(const std::vector<std::pair<int, int>>& at)
{
    BspBuilder b;
    for (const auto& [i, j] : at) {
        const float x = 32.f * i, y = 32.f * j;
        b.polygon({{x, y, 0}, {x, y + 32, 0}, {x + 32, y + 32, 0}, {x + 32, y, 0}}, "e1u1/floor");
    }
    return b;
}

// A 3 x 3 grid of quads without its middle one: a ring around a hole.
BspBuilder ringAroundAHole() { return cells({{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}); }

// A chain of quads, each sharing an edge with the next, whose ends touch only
// at the corner (32, 64): merged into one, the loop would pass it twice.
BspBuilder chainTouchingItself() { return cells({{0, 1}, {0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}}); }

// The merged faces of the map's models whose loop comes back to a point it
// passed before: no simple polygon. (A map's own faces are left out: real maps
// have a few slivers that do.)
std::vector<std::int32_t> facesVisitingAPointTwice(const MapModel& map)
{
    std::vector<std::int32_t> bad;
    for (const BspModel& model : map.models)
        for (std::int32_t f = model.firstface; f < model.firstface + model.numfaces; ++f) {
            if (map.faces[f].planenum != kMergedFacePlane)
                continue;
            std::vector<Vec3> seen = corners(map, f);
            std::sort(seen.begin(), seen.end());
            if (std::adjacent_find(seen.begin(), seen.end()) != seen.end())
                bad.push_back(f);
        }
    return bad;
}

// Twice the area of the faces of model 0, all in the plane z = 0.
double doubleAreaOnTheFloor(const MapModel& map)
{
    double area = 0;
    const BspModel& model = map.models[0];
    for (std::int32_t f = model.firstface; f < model.firstface + model.numfaces; ++f) {
        const std::vector<Vec3> c = corners(map, f);
        for (std::size_t k = 0; k < c.size(); ++k) {
            const Vec3& p = c[k];
            const Vec3& q = c[(k + 1) % c.size()];
            area += double(p[0]) * q[1] - double(q[0]) * p[1];
        }
    }
    return std::fabs(area);
}

TEST(FaceOptimizer, TwoCoplanarQuadsBecomeOneSixEdgeFace)
{
    ConversionJob job;
    auto map = loadMap(twoQuads().build());
    optimizeFaces(*map, job);

    ASSERT_EQ(map->models[0].numfaces, 1);
    const BspFace& merged = map->faces[map->models[0].firstface];
    EXPECT_EQ(merged.numedges, 6);
    EXPECT_EQ(merged.planenum, kMergedFacePlane);
    // The first quad's loop from just after the shared edge, then the second's.
    EXPECT_EQ(corners(*map, map->models[0].firstface),
              (std::vector<Vec3>{{64, 0, 0}, {0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {128, 64, 0}, {128, 0, 0}}));
    EXPECT_EQ(logText(job), "\riFace count reduced from 2 to 1 (on 50%).");
    EXPECT_TRUE(map->freeEdgeRanges.empty());
    const auto progress = job.progress();
    EXPECT_STREQ(progress.stageText, "Optimizing faces...");
    EXPECT_EQ(progress.stepsDone, map->edges.count());
}

TEST(FaceOptimizer, ScreeningByTexinfoAndCluster)
{
    struct Case {
        const char* what;
        bool otherTexinfo; // same texture and flags, other texture axes
        bool otherCluster;
        std::uint8_t doTextures;
        std::uint8_t doVisibility;
        bool merges;
    };
    const Case cases[] = {
        {"other texinfo, textures on", true, false, 1, 0, false},
        {"other texinfo, textures off", true, false, 0, 0, true},
        {"other cluster, visibility on", false, true, 0, 1, false},
        {"other cluster, visibility off", false, true, 0, 0, true},
        {"same cluster, visibility on", false, false, 1, 1, true},
    };
    for (const Case& c : cases) {
        BspBuilder b = twoQuads();
        if (c.otherTexinfo)
            b.face(1).s[3] = 16;
        auto map = loadMap(b.build());
        map->faces[0].lightofs = 0;
        map->faces[1].lightofs = c.otherCluster ? 1 : 0;
        ConversionJob job;
        job.doTextures = c.doTextures;
        job.doVisibility = c.doVisibility;
        optimizeFaces(*map, job);
        EXPECT_EQ(map->models[0].numfaces, c.merges ? 1 : 2) << c.what;
        if (c.merges) // the merged face keeps the first face's texinfo
            EXPECT_EQ(map->faces[0].texinfo, 0) << c.what;
        else
            EXPECT_EQ(job.log.length(), 0) << c.what;
    }
}

// Lit faces merge only with lit faces of one texinfo and one layered style,
// and only while the merged lightmap fits a page.
TEST(FaceOptimizer, ScreeningOfLitFaces)
{
    struct Case {
        const char* what;
        bool firstLit, secondLit;
        bool otherTexinfo; // same texture and flags, the s offset moved by a whole sample
        std::uint8_t secondStyle; // the second face's style slot 1 (255: none)
        float width;              // of each quad, in map units
        bool merges;
    };
    const Case cases[] = {
        {"both lit", true, true, false, 255, 64, true},
        {"lit beside unlit", true, false, false, 255, 64, false},
        {"unlit beside lit", false, true, false, 255, 64, false},
        {"other texinfo, even with textures off", true, true, true, 255, 64, false},
        {"a layered style on one side only", true, true, false, 5, 64, false},
        {"a static second style on one side only", true, true, false, 40, 64, true},
        {"each fits a page, both do not", true, true, false, 255, 1100 * 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BspBuilder b;
        b.polygon({{0, 0, 0}, {0, 64, 0}, {c.width, 64, 0}, {c.width, 0, 0}}, "e1u1/floor");
        b.polygon({{c.width, 0, 0}, {c.width, 64, 0}, {2 * c.width, 64, 0}, {2 * c.width, 0, 0}}, "e1u1/floor");
        if (c.otherTexinfo)
            b.face(1).s[3] = 16;
        b.face(0).lightofs = c.firstLit ? 0 : -1;
        b.face(1).lightofs = c.secondLit ? 0 : -1;
        b.face(1).styles[1] = c.secondStyle;
        const auto samples = static_cast<std::size_t>(c.width / 16 + 2) * 5;
        b.lighting(std::string(samples * 3 * 2 * 2, '\x40'));
        auto map = loadMap(b.build(), kBspMaskFull | kBspMaskLighting);
        ConversionJob job;
        job.doTextures = 0;
        std::array<bool, 256> layered{};
        layered[5] = true;
        MessageLog log;
        job.light = std::make_shared<LightTable>(LightTable::read(*map, log, 1.0f, &layered));
        job.lightmapJoins = job.light;
        ASSERT_EQ(log.errorCount(), 0) << log.bytes();
        optimizeFaces(*map, job);
        EXPECT_EQ(map->models[0].numfaces, c.merges ? 1 : 2);
        job.light->pack();
        std::int32_t placed = 0;
        for (const LightPlacement& p : job.light->placements())
            placed += p.page >= 0;
        EXPECT_EQ(placed, (c.firstLit + c.secondLit) - (c.merges ? 1 : 0));
        if (c.merges) { // one rectangle over both grids: (2 x width / 16 + 1) x 5 samples
            const LightPlacement& p = job.light->placement(map->faces[0].lightmap);
            EXPECT_EQ(p.extent.width, static_cast<std::int32_t>(2 * c.width / 16) + 1);
            EXPECT_EQ(p.extent.height, 5);
        }
    }
}

TEST(FaceOptimizer, SurfaceKindsNeverMixAndBoundariesStay)
{
    // A warp quad beside an opaque one, and a room whose faces meet at right angles.
    BspBuilder b = twoQuads();
    b.face(1).flags = kSurfWarp;
    b.room({256, 256, 0}, {512, 512, 128}, "e1u1/wall");
    auto map = loadMap(b.build());
    const auto before = std::vector<BspFace>(map->faces.begin(), map->faces.end());
    ConversionJob job;
    optimizeFaces(*map, job);
    EXPECT_EQ(map->models[0].numfaces, 8);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(std::memcmp(&before[i], &map->faces[i], sizeof(BspFace)), 0) << i;
    EXPECT_EQ(job.log.length(), 0);
}

// With textures off, faces of other texinfo records merge only when they are of
// one surface kind: the sky, warp, translucency and no-draw bits must agree,
// the other bits may differ.
TEST(FaceOptimizer, SurfaceKindsStayApartWithTexturesOff)
{
    struct Case {
        const char* what;
        std::int32_t first, second; // surface flags of the two quads
        bool merges;
    };
    const Case cases[] = {
        {"sky beside opaque", 0, kSurfSky, false},
        {"warp beside opaque", 0, kSurfWarp, false},
        {"33% translucent beside opaque", 0, kSurfTrans33, false},
        {"66% translucent beside opaque", 0, kSurfTrans66, false},
        {"no-draw beside opaque", 0, kSurfNoDraw, false},
        {"33% beside 66% translucent", kSurfTrans33, kSurfTrans66, false},
        {"sky beside sky and no-draw", kSurfSky, kSurfSky | kSurfNoDraw, false},
        {"warp beside warp", kSurfWarp, kSurfWarp, true},
        {"light bit only", 0, 0x1, true},
        {"slick bit only", 0, 0x2, true},
        {"flowing bit only", kSurfWarp, kSurfWarp | 0x40, true},
        {"skip and hint bits only", kSurfTrans33, kSurfTrans33 | 0x300, true},
    };
    for (const Case& c : cases) {
        BspBuilder b = twoQuads();
        b.face(0).flags = c.first;
        b.face(1).flags = c.second;
        b.face(1).s[3] = 16; // another texinfo record even where the flags agree
        auto map = loadMap(b.build());
        ASSERT_NE(map->faces[0].texinfo, map->faces[1].texinfo) << c.what;
        ConversionJob job;
        job.doTextures = 0;
        optimizeFaces(*map, job);
        EXPECT_EQ(map->models[0].numfaces, c.merges ? 1 : 2) << c.what;
    }
}

TEST(FaceOptimizer, ThreeFacesAroundAVertexLoseTheirInnerEdgePair)
{
    ConversionJob job;
    auto map = loadMap(threeAroundAVertex().build());
    optimizeFaces(*map, job);
    ASSERT_EQ(map->models[0].numfaces, 1);
    const std::int32_t face = map->models[0].firstface;
    EXPECT_EQ(map->faces[face].planenum, kMergedFacePlane);
    EXPECT_EQ(corners(*map, face), (std::vector<Vec3>{{64, 64, 0}, {64, 0, 0}, {0, 0, 0}, {0, 64, 0}}));
    EXPECT_EQ(logText(job), "\riFace count reduced from 3 to 1 (on 66%).");
}

// Merging all around a hole would give a loop that runs over a bridge edge in
// both directions and visits its two corners twice: that merge is refused,
// and every face stays a simple polygon covering what it covered.
TEST(FaceOptimizer, NoMergeClosesALoopAroundAHole)
{
    ConversionJob job;
    auto map = loadMap(ringAroundAHole().build());
    const double before = doubleAreaOnTheFloor(*map);
    optimizeFaces(*map, job);
    EXPECT_EQ(facesVisitingAPointTwice(*map), std::vector<std::int32_t>{});
    EXPECT_GE(map->models[0].numfaces, 2);
    EXPECT_LT(map->models[0].numfaces, 8);
    EXPECT_EQ(doubleAreaOnTheFloor(*map), before);
}

// Faces that touch at a corner besides the edges they share would pinch there
// once merged: that merge is refused as well.
TEST(FaceOptimizer, NoMergePinchesALoopAtACorner)
{
    ConversionJob job;
    auto map = loadMap(chainTouchingItself().build());
    const double before = doubleAreaOnTheFloor(*map);
    optimizeFaces(*map, job);
    EXPECT_EQ(facesVisitingAPointTwice(*map), std::vector<std::int32_t>{});
    EXPECT_EQ(map->models[0].numfaces, 2);
    EXPECT_EQ(doubleAreaOnTheFloor(*map), before);
}

TEST(FaceOptimizer, RemoveEdgePairCases)
{
    struct Case {
        std::vector<std::int32_t> loop;
        std::int32_t edge;
        std::vector<std::int32_t> after; // empty: not removed, loop unchanged
    };
    const Case cases[] = {
        {{5, 1, 2, -5}, 5, {1, 2}},  // the pair wraps round the loop's end
        {{1, 5, -5, 2}, 5, {1, 2}},  // side by side inside the loop
        {{1, 2, -5, 5}, 5, {1, 2}},  // side by side at the end
        {{1, 5, 2, -5}, 5, {}},      // apart
        {{1, 2, 3, 5}, 5, {}},       // the edge stands last; the next face starts with -5
        {{1, 2, 3, 4}, 5, {}},       // not in the loop
    };
    for (const Case& c : cases) {
        auto map = loadMap(twoQuads().build());
        ASSERT_GE(map->surfedges.count(), 5);
        map->faces[0].firstedge = 0;
        map->faces[0].numedges = 4;
        std::copy(c.loop.begin(), c.loop.end(), map->surfedges.data());
        map->surfedges[4] = -5;
        const std::uint16_t plane = map->faces[0].planenum;
        const bool removed = removeEdgePair(*map, 0, c.edge);
        const std::vector<std::int32_t>& expected = c.after.empty() ? c.loop : c.after;
        EXPECT_EQ(removed, !c.after.empty()) << ::testing::PrintToString(c.loop);
        EXPECT_EQ(std::vector<std::int32_t>(map->surfedges.data(), map->surfedges.data() + map->faces[0].numedges),
                  expected)
            << ::testing::PrintToString(c.loop);
        EXPECT_EQ(map->faces[0].planenum, removed ? kMergedFacePlane : plane);
        EXPECT_EQ(map->surfedges[4], -5);
    }
}

// The simple-polygon test on loops made from the first quad's surfedges
// (corners (0,0), (0,64), (64,64), (64,0)) and the shared edge's slots. Edge 0
// starts at vertex 0, the quad's first corner, like its first surfedge.
TEST(FaceOptimizer, SimpleLoopCases)
{
    ConversionJob job;
    auto map = loadMap(twoQuads().build());
    const BspFace& quad = map->faces[0];
    ASSERT_EQ(quad.numedges, 4);
    std::vector<std::int32_t> q(map->surfedges.data() + quad.firstedge, map->surfedges.data() + quad.firstedge + 4);
    ASSERT_EQ(surfedgeVertex(*map, 0), surfedgeVertex(*map, q[0]));
    const std::int32_t shared = std::abs(q[2]); // the edge x = 64, from (64,64) to (64,0)
    std::vector<std::int32_t> open = screenedEdgeSides(*map, job), closed = open;
    ASSERT_GE(open[2 * std::size_t(shared)], 0);
    closed[2 * std::size_t(shared)] = closed[2 * std::size_t(shared) + 1] = -1;
    open[0] = 0; // edge 0's slot names a face too
    struct Case {
        const char* what;
        std::vector<std::int32_t> loop;
        bool simple, simpleWithTheEdgeClosed;
    };
    const Case cases[] = {
        {"the quad", {q[0], q[1], q[2], q[3]}, true, true},
        {"a pair inside", {q[0], q[1], q[2], -q[2], q[2], q[3]}, true, false},
        {"a pair round the end", {-q[2], q[3], q[0], q[1], q[2]}, true, false},
        {"nested pairs", {q[0], q[1], q[2], q[2], -q[2], -q[2], q[2], q[3]}, true, false},
        {"one corner left", {q[0], q[2], -q[2]}, false, true},
        {"edge 0 first", {0, q[1], q[2], q[3]}, true, true},
        {"edge 0 at both ends", {0, q[1], q[2], q[3], 0}, true, false}, // 0 = -0: a pair when its slot is open
        {"a corner twice", {q[0], q[1], q[2], q[3], q[1]}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSimpleLoop(*map, c.loop, open), c.simple) << c.what;
        EXPECT_EQ(isSimpleLoop(*map, c.loop, closed), c.simpleWithTheEdgeClosed) << c.what;
    }
}

// The stage counts one step per edge, however the merges go.
TEST(FaceOptimizer, OneStepPerEdge)
{
    for (const BspBuilder& builder : {twoQuads(), grid(), ringAroundAHole()}) {
        ConversionJob job;
        auto map = loadMap(builder.build());
        optimizeFaces(*map, job);
        EXPECT_EQ(job.progress().stepsDone, map->edges.count());
    }
}

TEST(FaceOptimizer, SameNormal)
{
    EXPECT_TRUE(sameNormal({0, 0, 1}, {0, 0, 1}));
    EXPECT_TRUE(sameNormal({0, 0.0001f, 1}, {0, 0, 1}));
    EXPECT_FALSE(sameNormal({0, 0.0003f, 1}, {0, 0, 1}));
    // Each component within the tolerance, but not the distance.
    EXPECT_FALSE(sameNormal({0.00019f, 0.00019f, 1}, {0, 0, 1}));
    EXPECT_FALSE(sameNormal({0, 0, 1}, {0, 0, -1}));
}

TEST(FaceOptimizer, CancelledAfterTheFirstMerge)
{
    ConversionJob job;
    job.cancelCount = 1;
    auto map = loadMap(grid().build());
    optimizeFaces(*map, job);
    std::int32_t merged = 0, absorbed = 0;
    for (const BspFace& f : map->faces)
        merged += f.planenum == kMergedFacePlane, absorbed += f.numedges == 0;
    EXPECT_EQ(merged, 1);
    EXPECT_EQ(absorbed, 1);
    EXPECT_EQ(map->models[0].numfaces, 16); // the ranges are not compacted
    EXPECT_EQ(job.log.length(), 0);
}

// The edge-pair passes stop at a cancel: a hostile map can need very many of them.
TEST(FaceOptimizer, EdgePairPassesStopWhenCancelled)
{
    ConversionJob job;
    auto map = loadMap(threeAroundAVertex().build());
    std::vector<std::int32_t> sides = screenedEdgeSides(*map, job);
    const std::vector<std::int32_t> surfedges(map->surfedges.begin(), map->surfedges.end());
    job.cancelCount = 1;
    EXPECT_FALSE(removeEdgePairs(*map, sides, job));
    EXPECT_EQ(std::vector<std::int32_t>(map->surfedges.begin(), map->surfedges.end()), surfedges);
    job.cancelCount = 0;
    EXPECT_TRUE(removeEdgePairs(*map, sides, job));
}

// Runs the stage and the reference on two copies of a map and expects the
// same faces, loops, model ranges and log.
// With lit, both read the map's light first and their lightmaps are packed
// after: the same joins give the same rectangles in the same places.
void expectSameAsReference(const std::string& bytes, std::uint8_t doTextures, std::uint8_t doVisibility,
                           const std::string& what, bool lit = false)
{
    std::unique_ptr<MapModel> maps[2] = {loadMap(bytes, lit ? kBspMaskFull | kBspMaskLighting : kBspMaskFull),
                                         loadMap(bytes, lit ? kBspMaskFull | kBspMaskLighting : kBspMaskFull)};
    ConversionJob jobs[2];
    for (int k = 0; k < 2; ++k) {
        jobs[k].doTextures = doTextures;
        jobs[k].doVisibility = doVisibility;
        if (lit) {
            MessageLog log;
            jobs[k].light = std::make_shared<LightTable>(LightTable::read(*maps[k], log));
            jobs[k].lightmapJoins = jobs[k].light;
        }
        if (doVisibility)
            clusterVisibility(*maps[k], jobs[k]);
    }
    optimizeFaces(*maps[0], jobs[0]);
    test::referenceOptimizeFaces(*maps[1], jobs[1]);
    const MapModel& fast = *maps[0];
    const MapModel& ref = *maps[1];
    ASSERT_EQ(fast.faces.count(), ref.faces.count()) << what;
    ASSERT_EQ(fast.surfedges.count(), ref.surfedges.count()) << what;
    // The same face records and live loops; what lies past a loop's end is never read.
    EXPECT_EQ(test::firstDifferentFace(fast, ref), -1) << what;
    for (std::int32_t m = 0; m < fast.models.count(); ++m)
        EXPECT_EQ(fast.models[m].numfaces, ref.models[m].numfaces) << what << " model " << m;
    EXPECT_EQ(logText(jobs[0]), logText(jobs[1])) << what;
    if (!lit)
        return;
    jobs[0].light->pack();
    jobs[1].light->pack();
    const auto& a = jobs[0].light->placements();
    const auto& b = jobs[1].light->placements();
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t l = 0; l < a.size(); ++l) {
        EXPECT_EQ(std::tie(a[l].page, a[l].x, a[l].y, a[l].extent.firstS, a[l].extent.firstT, a[l].extent.width,
                           a[l].extent.height),
                  std::tie(b[l].page, b[l].x, b[l].y, b[l].extent.firstS, b[l].extent.firstT, b[l].extent.width,
                           b[l].extent.height))
            << what << " lightmap " << l;
    }
    ASSERT_EQ(jobs[0].light->pages().size(), jobs[1].light->pages().size()) << what;
    for (std::size_t p = 0; p < jobs[0].light->pages().size(); ++p)
        EXPECT_TRUE(jobs[0].light->pages()[p].rgb == jobs[1].light->pages()[p].rgb) << what << " page " << p;
}

TEST(FaceOptimizer, SameResultAsTheReferenceOnFixtures)
{
    BspBuilder mixed = grid();
    mixed.face(5).s[3] = 8;
    mixed.face(6).flags = kSurfWarp;
    const std::pair<const char*, std::string> fixtures[] = {
        {"two quads", twoQuads().build()},
        {"three around a vertex", threeAroundAVertex().build()},
        {"grid", grid().build()},
        {"grid of mixed texinfo", mixed.build()},
        {"ring around a hole", ringAroundAHole().build()},
        {"chain touching itself", chainTouchingItself().build()},
    };
    for (const auto& [name, bytes] : fixtures)
        for (std::uint8_t textures : {0, 1})
            expectSameAsReference(bytes, textures, 0, name);
}

TEST(FaceOptimizer, SameResultAsTheReferenceOnRealMaps)
{
    const auto paths = test::realMapPaths(BRUSHLIGHT_SHARED_DIR);
    if (paths.empty())
        GTEST_SKIP() << "no real maps";
    for (const std::string& path : paths) {
        DiskFile file(path);
        const std::int32_t size = file.size();
        std::string bytes(static_cast<std::size_t>(size), '\0');
        ASSERT_EQ(file.read(bytes.data(), size), size);
        struct Options {
            std::uint8_t doTextures, doVisibility;
        };
        for (const Options o : {Options{0, 0}, Options{1, 0}, Options{1, 1}})
            for (const bool lit : {false, true})
                expectSameAsReference(bytes, o.doTextures, o.doVisibility,
                                      path + " textures " + std::to_string(o.doTextures) + " visibility "
                                          + std::to_string(o.doVisibility) + (lit ? " lit" : ""),
                                      lit);
    }
}

// Real maps have holes in their floors and walls (pillars, windows); merging
// around them would leave loops that viewers cannot triangulate.
TEST(FaceOptimizer, EveryMergedFaceOfARealMapIsASimplePolygon)
{
    const auto paths = test::realMapPaths(BRUSHLIGHT_SHARED_DIR);
    if (paths.empty())
        GTEST_SKIP() << "no real maps";
    for (const std::string& path : paths)
        for (const std::uint8_t textures : {0, 1}) {
            DiskFile file(path);
            auto map = std::make_unique<MapModel>(file, kBspMaskFull);
            ConversionJob job;
            job.doTextures = textures;
            optimizeFaces(*map, job);
            EXPECT_EQ(facesVisitingAPointTwice(*map), std::vector<std::int32_t>{}) << path << " textures " << int(textures);
        }
}

// One face whose loop runs out along a spike of `depth` vertexes and back:
// P, Q, v1 .. vdepth, vdepth-1 .. v1, so the spike's edges stand as nested
// +e/-e pairs. Only the innermost pair stands side by side at first, and the
// edges are numbered from the outside in: each pass over the edges in order
// frees the next pair only after it has passed that pair's edge.
BspBuilder spike(int depth)
{
    std::vector<Vec3> loop{{64, 0, 0}, {0, 0, 0}};
    for (int i = 1; i <= depth; ++i)
        loop.push_back({0, 8.f * i, 0});
    for (int i = depth - 1; i >= 1; --i)
        loop.push_back({0, 8.f * i, 0});
    BspBuilder b;
    b.polygon(loop, "e1u1/floor");
    return b;
}

// Faces walking at random over the points of a small grid in one plane: they
// go back along their own edges (pairs, nested or not, at the ends of the
// loop or inside it) and share edges with each other (merges).
BspBuilder wanderingFaces(unsigned seed, int faces, int steps)
{
    std::mt19937 random(seed);
    BspBuilder b;
    for (int f = 0; f < faces; ++f) {
        int x = 0, y = 0;
        std::vector<Vec3> loop;
        for (int i = 0; i < steps; ++i) {
            loop.push_back({16.f * x, 16.f * y, 0});
            int nx, ny;
            do {
                const int d = static_cast<int>(random() % 4);
                nx = x + (d == 0) - (d == 1);
                ny = y + (d == 2) - (d == 3);
            } while (nx < 0 || ny < 0 || nx > 2 || ny > 2 || (i == steps - 2 && nx == 0 && ny == 0));
            x = nx, y = ny;
        }
        b.polygon(loop, "e1u1/floor");
    }
    return b;
}

TEST(FaceOptimizer, EdgePairRemovalGivesTheResultOfWholePasses)
{
    for (const int depth : {2, 3, 40})
        expectSameAsReference(spike(depth).build(), 0, 0, "spike " + std::to_string(depth));
    for (unsigned seed = 1; seed <= 40; ++seed)
        for (std::uint8_t textures : {0, 1})
            expectSameAsReference(wanderingFaces(seed, 1 + seed % 4, 6 + static_cast<int>(seed) % 30).build(),
                                  textures, 0, "wandering faces " + std::to_string(seed));
}

TEST(FaceOptimizer, NestedEdgePairsOfOneFaceAllGo)
{
    // 16000 pairs: a face of 32001 edges.
    for (const int depth : {2, 5, 16001}) {
        ConversionJob job;
        auto map = loadMap(spike(depth).build());
        optimizeFaces(*map, job);
        ASSERT_EQ(map->models[0].numfaces, 1);
        const BspFace& face = map->faces[map->models[0].firstface];
        EXPECT_EQ(face.planenum, kMergedFacePlane) << depth;
        EXPECT_EQ(corners(*map, map->models[0].firstface),
                  (std::vector<Vec3>{{64, 0, 0}, {0, 0, 0}, {0, 8, 0}}))
            << depth;
        EXPECT_EQ(logText(job), "") << depth;
    }
}

// The edge shared by faces f and g.
std::int32_t sharedEdge(const MapModel& map, std::int32_t f, std::int32_t g)
{
    for (std::int32_t i = 0; i < map.faces[f].numedges; ++i)
        for (std::int32_t k = 0; k < map.faces[g].numedges; ++k) {
            const std::int32_t a = map.surfedges[map.faces[f].firstedge + i];
            const std::int32_t b = map.surfedges[map.faces[g].firstedge + k];
            if (a == -b)
                return a < 0 ? -a : a;
        }
    return -1;
}

// A map whose last face P has a twin Q on the same surfedges at the end of
// the table, and whose merges, in edge order, first free and compact the
// stretches of nine quad pairs, then move each merged pair, last first, into
// that free space with a triangle (so the table's end comes back down to P's
// end), and last merge Q with a triangle D, giving back Q's stretch at the
// table's end - which P still uses.
std::string twinFacesOnOneStretch()
{
    constexpr int kPairs = 9;
    BspBuilder b;
    auto square = [&](float x, float y) {
        b.polygon({{x, y, 0}, {x, y + 32, 0}, {x + 32, y + 32, 0}, {x + 32, y, 0}}, "e1u1/floor");
    };
    for (int i = 0; i < kPairs; ++i) // faces 2i and 2i + 1
        square(1000.f * i, 0), square(1000.f * i + 32, 0);
    for (int i = 0; i < kPairs; ++i) { // face 2 kPairs + i, on the first quad of pair i
        const float x = 1000.f * i;
        b.polygon({{x, 32, 0}, {x + 16, 64, 0}, {x + 32, 32, 0}}, "e1u1/floor");
    }
    const int d = 3 * kPairs, p = d + 1;
    b.polygon({{20000, 16, 0}, {20032, 32, 0}, {20032, 0, 0}}, "e1u1/floor");
    square(20032, 0);
    std::string bsp = b.build();

    // Number the shared edges in the merge order wanted.
    const auto map = loadMap(bsp);
    std::vector<std::int32_t> order;
    for (int i = 0; i < kPairs; ++i)
        order.push_back(sharedEdge(*map, 2 * i, 2 * i + 1));
    for (int i = kPairs - 1; i >= 0; --i)
        order.push_back(sharedEdge(*map, 2 * i, 2 * kPairs + i));
    order.push_back(sharedEdge(*map, d, p));
    std::vector<std::int32_t> renumbered(map->edges.size(), -1);
    std::int32_t next = 0;
    renumbered[0] = next++; // edge 0 carries no sign
    for (std::int32_t e : order)
        renumbered[e] = next++;
    for (std::int32_t& n : renumbered)
        if (n < 0)
            n = next++;
    const std::size_t edges = lumpOffset(bsp, kLumpEdges);
    const std::string oldEdges = bsp.substr(edges, lumpLength(bsp, kLumpEdges));
    for (std::size_t e = 0; e < renumbered.size(); ++e)
        bsp.replace(edges + kEdgeRecordSize * std::size_t(renumbered[e]), kEdgeRecordSize,
                    oldEdges.substr(kEdgeRecordSize * e, kEdgeRecordSize));
    for (std::int32_t i = 0; i < map->surfedges.count(); ++i) {
        const std::int32_t s = map->surfedges[i];
        putI32(bsp, recordOffset(bsp, kLumpSurfedges, kSurfedgeRecordSize, i),
               s < 0 ? -renumbered[-s] : renumbered[s]);
    }

    // Q: one more world face, a copy of P's record.
    const std::string faces = bsp.substr(lumpOffset(bsp, kLumpFaces), lumpLength(bsp, kLumpFaces))
                              + bsp.substr(recordOffset(bsp, kLumpFaces, kFaceRecordSize, p), kFaceRecordSize);
    setLump(bsp, kLumpFaces, static_cast<std::int32_t>(bsp.size()), static_cast<std::int32_t>(faces.size()));
    bsp += faces;
    const std::size_t world = recordOffset(bsp, kLumpModels, kModelRecordSize, 0);
    putI32(bsp, world + 44, getI32(bsp, world + 44) + 1);
    return bsp;
}

TEST(FaceOptimizer, FacesOnSharedSurfedgesAreNotMerged)
{
    const std::string bytes = twinFacesOnOneStretch();
    ConversionJob job;
    auto map = loadMap(bytes);
    const std::int32_t p = map->faces.count() - 2, q = p + 1;
    const BspFace twin = map->faces[p];
    ASSERT_EQ(twin.firstedge + twin.numedges, map->surfedges.count());
    ASSERT_EQ(std::memcmp(&map->faces[q], &twin, sizeof twin), 0);
    optimizeFaces(*map, job);

    // Every face left reads inside the table; the twins are as they were.
    const BspModel& world = map->models[0];
    for (std::int32_t f = world.firstface; f < world.firstface + world.numfaces; ++f)
        EXPECT_LE(map->faces[f].firstedge + map->faces[f].numedges, map->surfedges.count()) << f;
    EXPECT_EQ(std::memcmp(&map->faces[p], &twin, sizeof twin), 0);
    EXPECT_EQ(std::memcmp(&map->faces[q], &twin, sizeof twin), 0);
    // The nine pairs and their triangles merge: 30 faces become 12.
    EXPECT_EQ(logText(job), "\riFace count reduced from 30 to 12 (on 60%).");
    expectSameAsReference(bytes, 0, 0, "twin faces");
}

} // namespace
} // namespace brushlight
