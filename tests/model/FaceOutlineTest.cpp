#include "model/FaceOutline.h"

#include "input/FaceGeometry.h"
#include "support/BspBuilder.h"
#include "support/LoadedMap.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace brushlight {
namespace {

using test::BspBuilder;
using Vector = std::array<double, 3>;
using Kind = FaceOutline::Kind;

// The rounding of coordinates written at the default scale: 0.0001 / 0.05.
constexpr double kTolerance = 0.002;

Vector vectorArea(const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Vector u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {(u[1] * v[2] - u[2] * v[1]) / 2, (u[2] * v[0] - u[0] * v[2]) / 2, (u[0] * v[1] - u[1] * v[0]) / 2};
}
double dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vector& a) { return std::sqrt(dot(a, a)); }

// What a face's triangles add up to, against the face itself: its own vector
// area (the loop's, by the shoelace sum) and the sum of the triangles' areas,
// each counted as positive when it faces the way the face does.
struct Coverage {
    Vector faceArea{};
    double coveredArea = 0;  // sum of |area| of the triangles
    double facingArea = 0;   // sum of area . face normal
    std::size_t reversed = 0; // triangles against the face's normal
};

Coverage coverage(const BspFile& map, const BspFace& face, const FaceOutline& outline)
{
    Coverage c;
    for (std::int32_t i = 1; i + 1 < face.numedges; ++i) {
        const Vector a = vectorArea(faceCorner(map, face, 0), faceCorner(map, face, i), faceCorner(map, face, i + 1));
        for (int k = 0; k < 3; ++k)
            c.faceArea[k] += a[k];
    }
    const double faceLength = length(c.faceArea);
    const Vector normal{c.faceArea[0] / faceLength, c.faceArea[1] / faceLength, c.faceArea[2] / faceLength};
    for (std::size_t t = 0; t + 2 < outline.triangles.size(); t += 3) {
        const Vector a = vectorArea(faceCorner(map, face, outline.triangles[t]), faceCorner(map, face, outline.triangles[t + 1]),
                                    faceCorner(map, face, outline.triangles[t + 2]));
        c.coveredArea += length(a);
        c.facingArea += dot(a, normal);
        if (dot(a, normal) < 0)
            ++c.reversed;
    }
    return c;
}

struct Case {
    const char* name;
    std::vector<Vec3> corners;
    bool merged;
    PolygonUse use;
    Kind expected;
    double area; // a flat face's true area (for triangles), 0 for a face off its plane
};

// Each face of the table is the only face of a map; its outline is checked
// against what it must be, and its triangles against the face: each corner
// a corner of the face, none reversed, their areas summing to the face's.
TEST(FaceOutlineTest, OddFacesBecomeTrianglesThatCoverExactlyTheFace)
{
    const auto fanned = PolygonUse::fanned, triangulated = PolygonUse::triangulated;
    const Case cases[] = {
        {"convex pentagon", {{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {96, 32, 0}, {64, 0, 0}}, false, triangulated, Kind::polygon, 0},
        {"convex, a corner on an edge", {{0, 0, 0}, {0, 32, 0}, {0, 64, 0}, {64, 64, 0}, {64, 0, 0}}, false, fanned, Kind::polygon, 0},
        {"reflex corner", {{0, 0, 0}, {0, 64, 0}, {32, 16, 0}, {64, 64, 0}, {64, 0, 0}}, false, fanned, Kind::triangles,
         64.0 * 64 - 64.0 * 48 / 2},
        {"reflex corner, triangulating viewer", {{0, 0, 0}, {0, 64, 0}, {32, 16, 0}, {64, 64, 0}, {64, 0, 0}}, false, triangulated,
         Kind::triangles, 64.0 * 64 - 64.0 * 48 / 2},
        {"reflex first corner", {{32, 16, 0}, {64, 64, 0}, {64, 0, 0}, {0, 0, 0}, {0, 64, 0}}, false, fanned, Kind::triangles,
         64.0 * 64 - 64.0 * 48 / 2},
        {"spike", {{0, 0, 0}, {0, 64, 0}, {32, 64, 0}, {32, 100, 0}, {32, 64, 0}, {64, 64, 0}, {64, 0, 0}}, false, fanned,
         Kind::triangles, 64.0 * 64},
        {"spike along an edge", {{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {64, 0, 0}, {80, 0, 0}, {64, 0, 0}}, false, triangulated,
         Kind::triangles, 64.0 * 64},
        {"corner off the plane", {{0, 0, 0}, {0, 64, 0}, {64, 64, 0.5f}, {64, 0, 0}}, false, triangulated, Kind::triangles, 0},
        {"corner a little off the plane", {{0, 0, 0}, {0, 64, 0}, {64, 64, 0.001f}, {64, 0, 0}}, false, triangulated,
         Kind::polygon, 0},
        {"all corners on a line", {{0, 0, 0}, {0, 32, 0}, {0, 64, 0}, {0, 16, 0}}, false, fanned, Kind::nothing, 0},
        {"a corner twice", {{0, 0, 0}, {0, 32, 0}, {32, 32, 0}, {32, 64, 0}, {64, 64, 0}, {64, 32, 0}, {32, 32, 0}, {32, 0, 0}},
         false, triangulated, Kind::triangles, 2.0 * 32 * 32},
        {"merged L, triangulating viewer", {{0, 0, 0}, {0, 64, 0}, {32, 64, 0}, {32, 32, 0}, {64, 32, 0}, {64, 0, 0}}, true,
         triangulated, Kind::polygon, 0},
        {"merged L, fanning viewer", {{0, 0, 0}, {0, 64, 0}, {32, 64, 0}, {32, 32, 0}, {64, 32, 0}, {64, 0, 0}}, true, fanned,
         Kind::triangles, 3.0 * 32 * 32},
        {"merged L with a tiny edge", {{0, 0, 0}, {0, 64, 0}, {32, 64, 0}, {32, 32, 0}, {32.0035f, 32, 0}, {64, 32, 0}, {64, 0, 0}},
         true, triangulated, Kind::triangles, 3.0 * 32 * 32},
        {"square with a place repeated at the next corner", {{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {64, 64, 0}, {64, 0, 0}}, false,
         fanned, Kind::triangles, 64.0 * 64},
        {"merged L with a corner off the plane", {{0, 0, 0}, {0, 64, 0}, {32, 64, 0}, {32, 32, 0.01f}, {64, 32, 0}, {64, 0, 0}},
         true, triangulated, Kind::triangles, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BspBuilder b;
        b.polygon(c.corners, "e1u1/floor");
        const auto map = test::loadMap(b.build(), kBspMaskGeometry);
        BspFace& face = map->faces[0];
        ASSERT_EQ(face.numedges, static_cast<std::int16_t>(c.corners.size()));
        if (c.merged)
            face.planenum = kMergedFacePlane;
        const FaceOutline outline = outlineFace(*map, face, kTolerance, c.use);
        EXPECT_EQ(outline.kind, c.expected);
        if (outline.kind != Kind::triangles)
            continue;
        ASSERT_EQ(outline.triangles.size() % 3, 0u);
        for (std::int32_t corner : outline.triangles)
            ASSERT_TRUE(corner >= 0 && corner < face.numedges) << corner;
        const Coverage covered = coverage(*map, face, outline);
        EXPECT_EQ(covered.reversed, 0u);
        // Vector areas add up to the face's whatever the triangles; only
        // triangles that are all of one side sum to it unsigned as well.
        EXPECT_NEAR(covered.facingArea, length(covered.faceArea), 1e-6 * length(covered.faceArea));
        // A flat face's triangles cover its area once (a face with a corner
        // off its plane has no flat area to compare with).
        if (c.area > 0) {
            EXPECT_NEAR(covered.coveredArea, c.area, 1e-6 * c.area);
        }
    }
}

// Every corner of a five-pointed star turns left, yet its loop winds twice
// around: no convex polygon for a fanning viewer. The same five corners in
// the pentagon's order wind once and are one.
TEST(FaceOutlineTest, ALoopThatWindsTwiceIsNotConvex)
{
    const std::vector<Vec3> star{{0, 64, 0}, {-38, -52, 0}, {61, 20, 0}, {-61, 20, 0}, {38, -52, 0}};
    const std::vector<Vec3> pentagon{star[0], star[3], star[1], star[4], star[2]};
    for (const auto& [corners, expected] : {std::pair{star, Kind::triangles}, std::pair{pentagon, Kind::polygon}}) {
        BspBuilder b;
        b.polygon(corners, "e1u1/floor");
        const auto map = test::loadMap(b.build(), kBspMaskGeometry);
        EXPECT_EQ(outlineFace(*map, map->faces[0], kTolerance, PolygonUse::fanned).kind, expected);
    }
}

// A long loop of collinear corners on the sides (a merged floor between many
// faces) and a notch: ear clipping ends in triangles that cover the floor.
TEST(FaceOutlineTest, ManyCollinearCornersAroundANotch)
{
    std::vector<Vec3> corners;
    for (int y = 0; y <= 256; y += 16)
        corners.push_back({0, static_cast<float>(y), 0});
    corners.push_back({128, 256, 0});
    corners.push_back({128, 128, 0}); // the notch
    corners.push_back({192, 128, 0});
    corners.push_back({192, 256, 0});
    corners.push_back({256, 256, 0});
    for (int y = 240; y >= 0; y -= 16)
        corners.push_back({256, static_cast<float>(y), 0});
    for (int x = 240; x > 0; x -= 16)
        corners.push_back({static_cast<float>(x), 0, 0});
    BspBuilder b;
    b.polygon(corners, "e1u1/floor");
    const auto map = test::loadMap(b.build(), kBspMaskGeometry);
    const FaceOutline outline = outlineFace(*map, map->faces[0], kTolerance, PolygonUse::fanned);
    ASSERT_EQ(outline.kind, Kind::triangles);
    const Coverage covered = coverage(*map, map->faces[0], outline);
    EXPECT_EQ(covered.reversed, 0u);
    EXPECT_NEAR(covered.coveredArea, 256.0 * 256 - 64.0 * 128, 1e-6);
}

} // namespace
} // namespace brushlight
