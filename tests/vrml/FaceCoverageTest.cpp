// The written surface of real maps against the maps' own faces, with merging
// on: the world's polygons are read back from the text and each is put on the
// map plane its corners lie on. Per plane (one side of it), the polygons'
// vector areas must sum to the map faces' within the rounding of the written
// coordinates, and no polygon may face against the plane: a triangle outside
// its face, or one wound backwards, shows as a difference or a reversal.

#include "input/FaceGeometry.h"
#include "job/ConversionJob.h"
#include "model/FaceOptimizer.h"
#include "support/BspBuilder.h"
#include "support/LoadedMap.h"
#include "support/TempFiles.h"
#include "support/WorldText.h"
#include "vrml/GeometryWriter.h"
#include "vrml/VrmlWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace brushlight {
namespace {

using Vector = std::array<double, 3>;

constexpr float kScale = 0.05f; // the default scale

Vector add(const Vector& a, const Vector& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vector sub(const Vector& a, const Vector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vector crossProduct(const Vector& a, const Vector& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double length(const Vector& a) { return std::sqrt(dot(a, a)); }

// Half the sum of the loop's cross products: its vector area.
Vector loopArea(const std::vector<Vector>& loop)
{
    Vector area{};
    for (std::size_t i = 1; i + 1 < loop.size(); ++i)
        area = add(area, crossProduct(sub(loop[i], loop[0]), sub(loop[i + 1], loop[0])));
    return {area[0] / 2, area[1] / 2, area[2] / 2};
}

double perimeter(const std::vector<Vector>& loop)
{
    double sum = 0;
    for (std::size_t i = 0; i < loop.size(); ++i)
        sum += length(sub(loop[(i + 1) % loop.size()], loop[i]));
    return sum;
}

// A written face: its polygons (one, or the triangles it went as).
using WrittenFace = std::vector<std::vector<Vector>>;

// The world's faces in map coordinates, read from the text of the writer's
// output: the model's one Coordinate node and every coordIndex, one face per
// line. A written point (x, y, z) is the map point (-z, -x, y) times the
// scale (the centre is the origin). A polygon of a convex Shape is taken as
// the viewer draws it, as the fan of its first corner.
std::vector<WrittenFace> readFaces(const std::string& text)
{
    std::vector<Vector> points;
    const std::size_t coord = text.find("Coordinate {");
    std::size_t at = text.find("point [\n", coord);
    if (coord == std::string::npos || at == std::string::npos)
        return {};
    const char* p = text.c_str() + at + 8;
    for (;;) {
        char* end = nullptr;
        const double x = std::strtod(p, &end);
        if (end == p)
            break;
        const double y = std::strtod(end, &end);
        const double z = std::strtod(end, &end);
        points.push_back({-z / kScale, -x / kScale, y / kScale});
        p = end;
        while (*p == ',' || *p == '\n' || *p == ' ')
            ++p;
    }
    std::vector<WrittenFace> faces;
    for (at = text.find("coordIndex [\n"); at != std::string::npos; at = text.find("coordIndex [\n", at + 1)) {
        const std::size_t shape = text.rfind("IndexedFaceSet {", at);
        const bool convex = text.find("convex FALSE\n", shape) > at;
        auto keep = [&](WrittenFace& face, std::vector<Vector>& polygon) {
            if (!convex || polygon.size() <= 3) {
                face.push_back(std::move(polygon));
                return;
            }
            for (std::size_t k = 1; k + 1 < polygon.size(); ++k)
                face.push_back({polygon[0], polygon[k], polygon[k + 1]});
        };
        p = text.c_str() + at + 13;
        WrittenFace face;
        std::vector<Vector> polygon;
        for (;;) {
            char* end = nullptr;
            const long index = std::strtol(p, &end, 10);
            if (end == p)
                break;
            if (index < 0) {
                keep(face, polygon);
                polygon.clear();
            } else {
                EXPECT_LT(static_cast<std::size_t>(index), points.size());
                if (static_cast<std::size_t>(index) < points.size())
                    polygon.push_back(points[index]);
            }
            p = end;
            bool lineEnd = false;
            while (*p == ',' || *p == '\n' || *p == ' ')
                lineEnd = *p++ == '\n' || lineEnd;
            if (lineEnd) {
                if (!polygon.empty())
                    keep(face, polygon);
                polygon.clear();
                faces.push_back(std::move(face));
                face.clear();
            }
        }
    }
    return faces;
}

// One side of one map plane: the summed vector area of the map's faces on it.
struct PlaneSide {
    Vector mapArea{};
    Vector corner{}; // the faces' corners' mean, times weight
    double weight = 0; // the faces' summed area
    Vector normal{}; // unit, from the faces' areas
    double distance = 0;
};

TEST(FaceCoverageTest, WrittenPolygonsCoverTheMapsFacesExactly)
{
    const auto paths = test::realMapPaths(BRUSHLIGHT_SHARED_DIR);
    if (paths.empty())
        GTEST_SKIP() << "no real maps";
    // A written coordinate is rounded to 0.0001, in map units 0.002: a
    // corner moves by at most half of that on each axis.
    const double rounding = 0.5e-4 / kScale * std::sqrt(3.0);
    test::TempDir dir;
    for (const std::string& path : paths)
        for (const bool textures : {false, true}) {
            const std::string what = std::filesystem::path(path).filename().string() + (textures ? " textured" : "");
            SCOPED_TRACE(what);
            ConversionJob job;
            test::loadWithTextures(job, path, kBspMaskFull);
            job.doTextures = textures;
            job.doOptfaces = 1;
            const MapModel& map = *job.map;
            const BspModel& world = map.models[0];

            // The map's faces before merging, per plane and side.
            std::map<std::pair<int, int>, PlaneSide> sides;
            for (std::int32_t f = world.firstface; f < world.firstface + world.numfaces; ++f) {
                const BspFace& face = map.faces[f];
                if ((map.texinfo[face.texinfo].flags & (kSurfSky | kSurfNoDraw)) != 0 || face.numedges < 3)
                    continue;
                std::vector<Vector> loop;
                for (std::int32_t c = 0; c < face.numedges; ++c) {
                    const Vec3& v = faceCorner(map, face, c);
                    loop.push_back({v[0], v[1], v[2]});
                }
                // The corners wind clockwise seen from the visible side, and
                // the world's polygons counter-clockwise.
                PlaneSide& side = sides[{face.planenum, face.side}];
                const Vector area = loopArea(loop);
                side.mapArea = sub(side.mapArea, area);
                // The corners' mean, weighted by the face's area.
                Vector mean{};
                for (const Vector& corner : loop)
                    mean = add(mean, corner);
                const double weight = length(area) / static_cast<double>(loop.size());
                side.corner = add(side.corner, {mean[0] * weight, mean[1] * weight, mean[2] * weight});
                side.weight += length(area);
            }
            // A map may hold one plane twice (once turned round): its sides
            // that face one way are one.
            std::vector<PlaneSide*> planes;
            for (auto& [key, side] : sides) {
                const double a = length(side.mapArea);
                if (a < 1e-6)
                    continue;
                side.normal = {side.mapArea[0] / a, side.mapArea[1] / a, side.mapArea[2] / a};
                side.distance = dot(side.normal, side.corner) / side.weight;
                PlaneSide* same = nullptr;
                for (PlaneSide* other : planes)
                    if (dot(other->normal, side.normal) > 0.99999 && std::fabs(other->distance - side.distance) < 0.01)
                        same = other;
                if (same)
                    same->mapArea = add(same->mapArea, side.mapArea);
                else
                    planes.push_back(&side);
            }

            optimizeFaces(*job.map, job);
            const std::string file = dir.file("world.wrl");
            {
                VrmlWriter writer(file, false);
                writer.scale = kScale;
                writeModelGeometry(writer, job, 0);
                writer.finish();
            }
            const auto faces = readFaces(test::worldText(file, false));
            ASSERT_FALSE(faces.empty());

            // A written face belongs to the plane side its corners lie on
            // (within a unit: real maps have faces with corners half a unit
            // off their plane) that faces most nearly its way; its vector
            // area, the sum of its polygons', is the map face's whatever the
            // triangles, so its direction is the face's own. Plane sides that
            // face nearly one way are summed as one direction, so that near
            // planes of one direction cannot take each other's faces.
            struct Direction {
                Vector normal;
                Vector mapArea{}, writtenArea{};
                double allowed = 0;
            };
            std::vector<Direction> directions;
            std::vector<std::size_t> directionOf;
            for (const PlaneSide* side : planes) {
                std::size_t d = 0;
                while (d < directions.size() && dot(directions[d].normal, side->normal) <= 0.995)
                    ++d;
                if (d == directions.size())
                    directions.push_back({side->normal});
                directions[d].mapArea = add(directions[d].mapArea, side->mapArea);
                directionOf.push_back(d);
            }

            std::size_t unplaced = 0, reversed = 0;
            for (const WrittenFace& face : faces) {
                Vector area{};
                double allowed = 0;
                for (const auto& polygon : face) {
                    area = add(area, loopArea(polygon));
                    allowed += rounding * perimeter(polygon);
                }
                if (length(area) <= allowed)
                    continue; // too small to tell its plane
                std::size_t best = planes.size();
                for (std::size_t i = 0; i < planes.size(); ++i) {
                    const PlaneSide* side = planes[i];
                    if (dot(side->normal, area) <= 0.5 * length(area)
                        || (best < planes.size() && dot(side->normal, area) <= dot(planes[best]->normal, area)))
                        continue;
                    bool on = true;
                    for (const auto& polygon : face)
                        for (const Vector& corner : polygon)
                            on = on && std::fabs(dot(side->normal, corner) - side->distance) <= 1.0;
                    if (on)
                        best = i;
                }
                if (best == planes.size()) {
                    ++unplaced;
                    continue;
                }
                // Each polygon of the face faces the face's way. (Where a
                // map face bends off its plane, its triangles there stand
                // across the plane and may lean either way: only a polygon
                // that lies in the plane and faces back counts.)
                const Vector& normal = planes[best]->normal;
                for (const auto& polygon : face) {
                    const Vector a = loopArea(polygon);
                    if (dot(normal, a) < -std::max(rounding * perimeter(polygon), 0.5 * length(a)))
                        ++reversed;
                }
                Direction& direction = directions[directionOf[best]];
                direction.writtenArea = add(direction.writtenArea, area);
                direction.allowed += allowed;
            }
            EXPECT_EQ(unplaced, 0u) << "faces off every plane of the map";
            EXPECT_EQ(reversed, 0u) << "polygons facing against their face";
            std::size_t differing = 0;
            for (const Direction& direction : directions) {
                const double mapArea = dot(direction.normal, direction.mapArea);
                const double written = dot(direction.normal, direction.writtenArea);
                if (std::fabs(written - mapArea) > direction.allowed + 1e-6 * mapArea && ++differing <= 5)
                    ADD_FAILURE() << "faces with area " << mapArea << " written as " << written << " (rounding allows "
                                  << direction.allowed << ")";
            }
        }
}

} // namespace
} // namespace brushlight
