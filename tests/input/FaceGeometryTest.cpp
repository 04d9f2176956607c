/*
 * Builds small maps in memory, loads them as a BspFile and checks the plane, point and ray
 * functions that work on its faces. The order of a polygon's corners decides which way its normal
 * points, and traceWorld stops a ray only where it runs along that normal, so corner order matters
 * in each polygon below. Coordinates are small whole numbers, which lets most distances be
 * compared exactly.
 */
#include "input/FaceGeometry.h"

#include "input/MemoryFile.h"
#include "support/BspBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brushlight {
namespace {

using test::BspBuilder;

// The file is gone when this returns, so BspFile must have taken what it needs from it inside its
// constructor.
std::unique_ptr<BspFile> load(const BspBuilder& b)
{
    MemoryFile file("maps/test.bsp", b.build());
    return std::make_unique<BspFile>(file, kBspMaskFull);
}

// Clockwise seen from above. The first two edges are (0, 64, 0) and (64, 0, 0), and their cross
// product is (0, 0, -4096): the normal points down, and the visible side is the top.
const std::vector<Vec3> kSquare = {{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {64, 0, 0}};

TEST(FacePlane, SquareLooksDown)
{
    BspBuilder b;
    b.polygon(kSquare, "e1u1/floor1_3");
    auto bsp = load(b);
    Vec3 n;
    EXPECT_EQ(facePlane(*bsp, 0, n), 0.f);
    EXPECT_EQ(n, (Vec3{0, 0, -1}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(faceCorner(*bsp, bsp->faces[0], i), kSquare[i]);
}

TEST(FacePlane, DistanceIsNormalDotFirstCorner)
{
    BspBuilder b;
    b.brush({0, 0, 0}, {64, 32, 16}, "e1u1/wall2");
    auto bsp = load(b);
    // A brush's faces look outward, so their normals point into the box.
    Vec3 n;
    // The face lies at x = 64 and its normal is (-1, 0, 0), so the dot product with any of its
    // corners is -64.
    EXPECT_EQ(facePlane(*bsp, test::kMaxX, n), -64.f);
    EXPECT_EQ(n, (Vec3{-1, 0, 0}));
    EXPECT_EQ(facePlane(*bsp, test::kMinZ, n), 0.f);
    EXPECT_EQ(n, (Vec3{0, 0, 1}));
}

TEST(FacePlane, DegenerateFaceHasNoNormal)
{
    BspBuilder b;
    // All corners are on one line, so there is no direction to normalize. The result is a zero
    // vector and not the old 5s or NaN.
    b.polygon({{0, 0, 0}, {10, 10, 10}, {20, 20, 20}, {30, 30, 30}}, "e1u1/wall2");
    auto bsp = load(b);
    Vec3 n{5, 5, 5};
    EXPECT_EQ(facePlane(*bsp, 0, n), 0.f);
    EXPECT_EQ(n, (Vec3{0, 0, 0}));
}

TEST(FacePlane, OnlyTheFirstSixteenCornersCount)
{
    // 16 corners on z = 8, clockwise seen from above, then 4 far off that plane.
    std::vector<Vec3> corners;
    for (int i = 0; i < 16; ++i) {
        // The minus sign makes the corners run clockwise. Rounding moves them in x and y only, so
        // they stay exactly on z = 8.
        const double a = -2 * 3.141592653589793 * i / 16;
        corners.push_back({float(std::round(100 * std::cos(a))), float(std::round(100 * std::sin(a))), 8});
    }
    for (int i = 0; i < 4; ++i)
        corners.push_back({float(50 - 30 * i), 90, float(500 + 100 * i)});
    BspBuilder b;
    b.polygon(corners, "e1u1/wall2");
    auto bsp = load(b);
    // Makes sure all 20 corners reached the face; otherwise the test would pass without trying the
    // limit.
    ASSERT_EQ(bsp->faces[0].numedges, 20);
    Vec3 n;
    EXPECT_EQ(facePlane(*bsp, 0, n), -8.f);
    EXPECT_EQ(n, (Vec3{0, 0, -1}));
}

TEST(PointInFace, EvenOddOnTheProjection)
{
    BspBuilder b;
    b.polygon(kSquare, "e1u1/floor1_3");
    b.polygon({{0, 0, 0}, {0, 0, 64}, {0, 64, 0}}, "e1u1/wall2"); // a triangle on x = 0
    auto bsp = load(b);
    // The last two arguments choose the axes that are kept. Here they are x and y, so the height
    // of 500 plays no part.
    EXPECT_TRUE(pointInFace(*bsp, 0, {32, 32, 500}, 0, 1));
    EXPECT_TRUE(pointInFace(*bsp, 0, {1, 63, 0}, 0, 1));
    EXPECT_FALSE(pointInFace(*bsp, 0, {65, 32, 0}, 0, 1));
    EXPECT_FALSE(pointInFace(*bsp, 0, {-1, 32, 0}, 0, 1));
    EXPECT_FALSE(pointInFace(*bsp, 0, {32, 32, 0}, 1, 2)); // seen edge-on
    EXPECT_TRUE(pointInFace(*bsp, 1, {0, 10, 10}, 1, 2));
    // The slanted edge is y + z = 64: the point before has a sum of 20 and is inside, this one has
    // 80 and is outside.
    EXPECT_FALSE(pointInFace(*bsp, 1, {0, 40, 40}, 1, 2));
}

TEST(TraceWorld, HitsTheVisibleSideOnly)
{
    BspBuilder b;
    b.polygon(kSquare, "e1u1/floor1_3");
    auto bsp = load(b);
    float t = -1;
    EXPECT_TRUE(traceWorld(*bsp, {32, 32, 100}, {0, 0, -1}, t));
    EXPECT_EQ(t, 100.f);
    // A miss must leave t alone, which the check after the three calls shows.
    t = 7;
    EXPECT_FALSE(traceWorld(*bsp, {32, 32, 100}, {0, 0, 1}, t));
    EXPECT_FALSE(traceWorld(*bsp, {32, 32, -100}, {0, 0, 1}, t));
    EXPECT_FALSE(traceWorld(*bsp, {100, 32, 100}, {0, 0, -1}, t)); // beside the face
    EXPECT_EQ(t, 7.f);
}

TEST(TraceWorld, TakesTheNearestHitWhateverTheIncomingDistance)
{
    BspBuilder b;
    b.polygon(kSquare, "e1u1/floor1_3");
    // The nearest square stands between the two others in face order, so neither the first nor the
    // last hit gives the right answer of 100 - 50 = 50.
    b.polygon({{0, 0, 50}, {0, 64, 50}, {64, 64, 50}, {64, 0, 50}}, "e1u1/floor1_3");
    b.polygon({{0, 0, 20}, {0, 64, 20}, {64, 64, 20}, {64, 0, 20}}, "e1u1/floor1_3");
    auto bsp = load(b);
    float t = 1; // does not limit the search
    EXPECT_TRUE(traceWorld(*bsp, {10, 10, 100}, {0, 0, -1}, t));
    EXPECT_EQ(t, 50.f);
}

TEST(TraceWorld, SkyNoDrawAndSubmodelFacesNeverStopARay)
{
    BspBuilder b;
    // Three faces hang above the floor and would stop the ray at 40, 60 and 70. The expected 100
    // is reached only if each of them is passed over.
    b.polygon({{0, 0, 60}, {0, 64, 60}, {64, 64, 60}, {64, 0, 60}}, "e1u1/sky1", kSurfSky);
    b.polygon({{0, 0, 40}, {0, 64, 40}, {64, 64, 40}, {64, 0, 40}}, "e1u1/clip", kSurfNoDraw);
    b.submodel({b.polygon({{0, 0, 30}, {0, 64, 30}, {64, 64, 30}, {64, 0, 30}}, "e1u1/door1")});
    b.polygon(kSquare, "e1u1/floor1_3");
    auto bsp = load(b);
    float t = 0;
    EXPECT_TRUE(traceWorld(*bsp, {10, 10, 100}, {0, 0, -1}, t));
    EXPECT_EQ(t, 100.f);
}

TEST(TraceWorld, RoomWallsStopARayFromInside)
{
    BspBuilder b;
    b.room({-256, -256, 0}, {256, 256, 128}, "e1u1/floor1_3");
    auto bsp = load(b);
    float t = 0;
    EXPECT_TRUE(traceWorld(*bsp, {0, 0, 64}, {0, 0, -1}, t));
    EXPECT_EQ(t, 64.f);
    EXPECT_TRUE(traceWorld(*bsp, {0, 0, 64}, {1, 0, 0}, t));
    EXPECT_EQ(t, 256.f);
    // Gives the slanted direction length 1, so t is a true distance. The ceiling is 64 above the
    // start and is reached after 64 / d, about 90.5, at y = 64 and well before the wall at 256.
    const float d = float(std::sqrt(0.5));
    EXPECT_TRUE(traceWorld(*bsp, {0, 0, 64}, {0, d, d}, t));
    EXPECT_NEAR(t, 64 / d, 1e-3);
    // From outside, the ceiling is seen from its back and lets the ray through.
    EXPECT_TRUE(traceWorld(*bsp, {0, 0, 500}, {0, 0, -1}, t));
    EXPECT_EQ(t, 500.f);
    EXPECT_FALSE(traceWorld(*bsp, {0, 0, 500}, {0, 0, 1}, t));
}

} // namespace
} // namespace brushlight
