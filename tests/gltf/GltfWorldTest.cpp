#include "gltf/GlbContainer.h"
#include "gltf/GltfWorld.h"
#include "gltf/JsonText.h"

#include "convert/ConversionPreparation.h"
#include "convert/StandardStages.h"
#include "input/PakArchive.h"
#include "job/ConversionJob.h"
#include "job/Pipeline.h"
#include "model/MapModel.h"
#include "support/BspBuilder.h"
#include "support/LoadedMap.h"
#include "support/SampleArchive.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempFiles.h"
#include "vrml/VrmlWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace brushlight;
using namespace brushlight::test;

TEST(JsonText, StringsEscapeQuotesBackslashesControlsAndBadUtf8)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x00\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001F\\u007F\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"\x80", "\"\xEF\xBF\xBD\""},                          // a lone continuation byte
        {"\xC3", "\"\xEF\xBF\xBD\""},                          // a cut sequence
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},          // an overlong '/'
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // a surrogate
        {"\xF4\x90\x80\x80x", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx\""}, // beyond U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonString(c.in), c.out) << c.in;
}

TEST(JsonText, NumbersReadBackExactlyAndStayJson)
{
    for (const float value : {0.05f, -1234.5678f, 1e-7f, 3.4e38f, 0.1f, 1.0f / 3.0f}) {
        std::string text;
        appendJsonNumber(text, value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), double(value)) << text;
    }
    for (const double odd : {double(NAN), double(INFINITY), -0.0}) {
        std::string text;
        appendJsonNumber(text, odd);
        EXPECT_EQ(text, "0");
    }
}

TEST(GlbContainer, ChunksAreAlignedAndPadded)
{
    const std::vector<std::uint8_t> bin{1, 2, 3, 4, 5};
    const std::vector<std::uint8_t> glb = glbContainer("{\"a\":1}", bin); // 7 bytes of JSON
    auto u32 = [&](std::size_t at) {
        return glb[at] | glb[at + 1] << 8 | glb[at + 2] << 16 | std::uint32_t(glb[at + 3]) << 24;
    };
    ASSERT_EQ(glb.size(), 12u + 8 + 8 + 8 + 8);
    EXPECT_EQ(std::string(glb.begin(), glb.begin() + 4), "glTF");
    EXPECT_EQ(u32(4), 2u);
    EXPECT_EQ(u32(8), glb.size());
    EXPECT_EQ(u32(12), 8u);
    EXPECT_EQ(std::string(glb.begin() + 16, glb.begin() + 20), "JSON");
    EXPECT_EQ(std::string(glb.begin() + 20, glb.begin() + 28), "{\"a\":1} "); // spaces
    EXPECT_EQ(u32(28), 8u);
    EXPECT_EQ(std::string(glb.begin() + 32, glb.begin() + 36), std::string("BIN\0", 4));
    EXPECT_EQ(std::vector<std::uint8_t>(glb.begin() + 36, glb.end()), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(glbContainer("{}", {}).size(), 12u + 8 + 4); // no BIN chunk without data
}

namespace {

// The corners of the Shapes of a plain world: per corner its position and
// the (u, v) of its texture coordinate set `set` (0 the first, -1 the last
// one of the Shape); Shapes whose text lacks `need` are left out.
struct Corner {
    std::array<double, 3> p;
    std::array<double, 2> uv;
};

std::vector<double> numbersIn(const std::string& text, std::size_t from, std::size_t to)
{
    std::vector<double> out;
    const char* s = text.c_str() + from;
    const char* end = text.c_str() + to;
    while (s < end) {
        char* next = nullptr;
        const double value = std::strtod(s, &next);
        if (next == s) {
            ++s;
            continue;
        }
        out.push_back(value);
        s = next;
    }
    return out;
}

// The numbers of the list that follows the first `key` at or after from.
std::vector<double> listAfter(const std::string& text, const std::string& key, std::size_t from, std::size_t limit)
{
    const std::size_t at = text.find(key, from);
    if (at == std::string::npos || at > limit)
        return {};
    const std::size_t open = text.find('[', at);
    const std::size_t close = text.find(']', open);
    return numbersIn(text, open + 1, close);
}

std::vector<Corner> worldCorners(const std::string& world, const char* need, bool lastSet)
{
    std::vector<Corner> corners;
    std::vector<double> points;
    for (std::size_t shape = world.find("Shape {"); shape != std::string::npos;) {
        const std::size_t next = world.find("Shape {", shape + 1);
        const std::size_t end = next == std::string::npos ? world.size() : next;
        if (points.empty())
            points = listAfter(world, "Coordinate {", shape, end);
        const std::string text = world.substr(shape, end - shape);
        if (text.find("coordIndex") != std::string::npos && text.find(need) != std::string::npos) {
            const std::vector<double> coordIndex = listAfter(world, "coordIndex", shape, end);
            const std::vector<double> texIndex = listAfter(world, "texCoordIndex", shape, end);
            std::vector<double> uv;
            if (text.find("texCoord USE") != std::string::npos)
                uv = {0, 0, 0, 1, 1, 0, 1, 1}; // the shared unit square
            else {
                std::size_t at = world.find("TextureCoordinate {", shape);
                if (lastSet)
                    while (true) {
                        const std::size_t later = world.find("TextureCoordinate {", at + 1);
                        if (later == std::string::npos || later > end)
                            break;
                        at = later;
                    }
                uv = listAfter(world, "point", at, end);
            }
            for (std::size_t k = 0; k < coordIndex.size() && k < texIndex.size(); ++k) {
                if (coordIndex[k] < 0)
                    continue;
                const auto c = static_cast<std::size_t>(coordIndex[k]), t = static_cast<std::size_t>(texIndex[k]);
                corners.push_back({{points.at(3 * c), points.at(3 * c + 1), points.at(3 * c + 2)},
                                   {uv.at(2 * t), uv.at(2 * t + 1)}});
            }
        }
        shape = next;
    }
    return corners;
}

bool hasCorner(const std::vector<Corner>& corners, const float* p, double u, double v, double uvTolerance)
{
    for (const Corner& c : corners)
        if (std::fabs(c.p[0] - p[0]) <= 1.01e-4 && std::fabs(c.p[1] - p[1]) <= 1.01e-4
            && std::fabs(c.p[2] - p[2]) <= 1.01e-4 && std::fabs(c.uv[0] - u) <= uvTolerance
            && std::fabs(c.uv[1] - v) <= uvTolerance)
            return true;
    return false;
}

} // namespace

// One table of corners for the three files: every vertex of the glTF world
// mesh is a corner of the VRML world (position, texture coordinate with v
// flipped) and, when lit, of the X3D world (position, lightmap coordinate
// with v flipped).
TEST(GltfWorld, CornersAreTheVrmlAndX3dWorldsCorners)
{
    TempDir dir;
    ConversionJob job;
    ScriptedUserInterface ui;
    setUpSampleJob(job, dir.path());
    job.doX3d = job.doGlb = 1;
    job.doCompress = 0;
    job.doSubmodels = 0;
    ASSERT_TRUE(prepareConversion(job, ui, "maps/sample.bsp"));
    runPipeline(job, standardStages(), ui);
    ASSERT_TRUE(job.succeeded) << job.log.bytes();
    EXPECT_EQ(job.log.errorCount(), 0) << job.log.bytes();
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/sample.glb")));

    const std::vector<Corner> vrml = worldCorners(readFile(dir.file("out/sample.wrl")), "ImageTexture", false);
    const std::vector<Corner> x3d = worldCorners(readFile(dir.file("out/sample.x3dv")), "-light", true);
    ASSERT_FALSE(vrml.empty());
    ASSERT_FALSE(x3d.empty());

    const GltfDocument doc = buildGltfDocument(job);
    ASSERT_FALSE(doc.nodes.empty());
    EXPECT_EQ(doc.nodes[0].name, "world");
    ASSERT_GE(doc.nodes[0].mesh, 0);
    std::size_t textured = 0, lit = 0;
    for (const GltfPrimitive& p : doc.meshes[doc.nodes[0].mesh].primitives) {
        const GltfMaterial& m = doc.materials.at(p.material);
        const bool wall = m.baseTexture >= 0;
        const bool light = m.occlusionTexture >= 0;
        EXPECT_EQ(p.texCoords1.empty(), !light) << m.name;
        for (std::size_t v = 0; v < p.vertexCount(); ++v) {
            const float* pos = &p.positions[3 * v];
            if (wall) {
                ++textured;
                EXPECT_TRUE(hasCorner(vrml, pos, p.texCoords0[2 * v], 1.0 - p.texCoords0[2 * v + 1], 2e-4))
                    << m.name << " vertex " << v;
            }
            if (light) {
                ++lit;
                EXPECT_TRUE(hasCorner(x3d, pos, p.texCoords1[2 * v], 1.0 - p.texCoords1[2 * v + 1], 2e-6))
                    << m.name << " vertex " << v;
            }
            // The normal is the front side of the triangles' winding.
            const float* n = &p.normals[3 * v];
            EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-5);
        }
        for (std::size_t t = 0; t + 2 < p.indices.size(); t += 3) {
            const float* a = &p.positions[3 * p.indices[t]];
            const float* b = &p.positions[3 * p.indices[t + 1]];
            const float* c = &p.positions[3 * p.indices[t + 2]];
            const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const double cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            const float* n = &p.normals[3 * p.indices[t]];
            EXPECT_GE(cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2], 0.0) << m.name << " triangle " << t / 3;
        }
    }
    EXPECT_GT(textured, 0u);
    EXPECT_GT(lit, 0u);
    // And back: every textured corner of the VRML world is a vertex of the glTF world.
    std::size_t missing = 0;
    for (const Corner& c : vrml) {
        bool found = false;
        for (const GltfPrimitive& p : doc.meshes[doc.nodes[0].mesh].primitives)
            for (std::size_t v = 0; v < p.vertexCount() && !found && !p.texCoords0.empty(); ++v)
                found = std::fabs(p.positions[3 * v] - c.p[0]) <= 1.01e-4 && std::fabs(p.positions[3 * v + 1] - c.p[1]) <= 1.01e-4
                    && std::fabs(p.positions[3 * v + 2] - c.p[2]) <= 1.01e-4
                    && std::fabs(p.texCoords0[2 * v] - c.uv[0]) <= 2e-4 && std::fabs(1.0 - p.texCoords0[2 * v + 1] - c.uv[1]) <= 2e-4;
        missing += found ? 0 : 1;
    }
    EXPECT_EQ(missing, 0u);
}

namespace {

using Dir = std::array<double, 3>;

// v turned by the unit quaternion q (x, y, z, w).
Dir turned(const float* q, const Dir& v)
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // v + 2 w (q x v) + 2 q x (q x v)
    const Dir c{y * v[2] - z * v[1], z * v[0] - x * v[2], x * v[1] - y * v[0]};
    const Dir cc{y * c[2] - z * c[1], z * c[0] - x * c[2], x * c[1] - y * c[0]};
    return {v[0] + 2 * (w * c[0] + cc[0]), v[1] + 2 * (w * c[1] + cc[1]), v[2] + 2 * (w * c[2] + cc[2])};
}

// A map direction in glTF axes: x = -map y, y = map z, z = -map x.
Dir toGltf(const Dir& m) { return {-m[1], m[2], -m[0]}; }

// The node's corners of its mesh (and its child's), turned and moved by the
// node and the child, as a reader places them: the box they span.
void placedBounds(const GltfDocument& doc, const GltfNode& node, Dir& lo, Dir& hi)
{
    lo = {1e9, 1e9, 1e9};
    hi = {-1e9, -1e9, -1e9};
    const float none[4] = {0, 0, 0, 1};
    for (const std::int32_t c : node.children) {
        const GltfNode& child = doc.nodes.at(c);
        for (const GltfPrimitive& p : doc.meshes.at(child.mesh).primitives)
            for (std::size_t v = 0; v < p.vertexCount(); ++v) {
                Dir at{p.positions[3 * v], p.positions[3 * v + 1], p.positions[3 * v + 2]};
                at = turned(child.rotated ? child.rotation : none, at);
                at = turned(node.rotated ? node.rotation : none, at);
                for (int i = 0; i < 3; ++i) {
                    lo[i] = std::min(lo[i], at[i] + node.translation[i]);
                    hi[i] = std::max(hi[i], at[i] + node.translation[i]);
                }
            }
    }
}

// The document of a room with one brush, submodel *1 (0 0 0 to 64 8 32),
// and the given entities; no textures.
GltfDocument roomWithBrush(const std::string& entities, float& scale)
{
    BspBuilder b;
    b.entities(entities);
    b.room({-128, -128, -64}, {128, 128, 64}, "e1u1/wall");
    b.submodel({b.brush({0, 0, 0}, {64, 8, 32}, "e1u1/door1")});
    ConversionJob job;
    job.map = loadMap(b.build());
    job.doTextures = 0;
    scale = job.scale;
    return buildGltfDocument(job);
}

} // namespace

TEST(GltfWorld, EntitiesAreNamedNodesWithTheirKeysInExtras)
{
    float s = 0;
    const GltfDocument doc = roomWithBrush(
        "{\"classname\" \"worldspawn\" \"message\" \"Base \\ \x05one\xC8\"}\n"
        "{\"classname\" \"info_player_start\" \"origin\" \"16 -32 8\" \"angle\" \"90\" \"Angle\" \"180\"}\n"
        "{\"classname\" \"func_door\" \"targetname\" \"door1\" \"model\" \"*1\" \"message\" \"line\nnext\"}\n",
        s);

    ASSERT_EQ(doc.roots.size(), 3u);
    const GltfNode& world = doc.nodes[doc.roots[0]];
    EXPECT_EQ(world.name, "world");
    EXPECT_EQ(world.extras, "{\"classname\":\"worldspawn\",\"message\":\"Base \\\\ \xC2\xB7oneH\"}");
    EXPECT_FALSE(world.translated);

    const GltfNode& start = doc.nodes[doc.roots[1]];
    EXPECT_EQ(start.name, "info_player_start");
    // The first of two keys that differ in case only, as the game reads it.
    EXPECT_EQ(start.extras, "{\"classname\":\"info_player_start\",\"origin\":\"16 -32 8\",\"angle\":\"90\"}");
    ASSERT_TRUE(start.translated);
    // The map's centre is its origin: x = -map y, y = map z, z = -map x.
    EXPECT_FLOAT_EQ(start.translation[0], 32 * s);
    EXPECT_FLOAT_EQ(start.translation[1], 8 * s);
    EXPECT_FLOAT_EQ(start.translation[2], -16 * s);
    EXPECT_EQ(start.mesh, -1);

    const GltfNode& door = doc.nodes[doc.roots[2]];
    EXPECT_EQ(door.name, "func_door door1");
    EXPECT_EQ(door.extras, "{\"classname\":\"func_door\",\"targetname\":\"door1\",\"model\":\"*1\",\"message\":\"line\\nnext\"}");
    // At the middle of its brush (32, 4, 16); its brush model the child "*1".
    EXPECT_FLOAT_EQ(door.translation[0], -4 * s);
    EXPECT_FLOAT_EQ(door.translation[1], 16 * s);
    EXPECT_FLOAT_EQ(door.translation[2], -32 * s);
    ASSERT_EQ(door.children.size(), 1u);
    const GltfNode& model = doc.nodes[door.children[0]];
    EXPECT_EQ(model.name, "*1");
    ASSERT_GE(model.mesh, 0);
    // Node and mesh together put the brush where the world has it.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const GltfPrimitive& p : doc.meshes[model.mesh].primitives)
        for (std::size_t i = 0; i < p.positions.size(); ++i) {
            lo[i % 3] = std::min(lo[i % 3], p.positions[i] + door.translation[i % 3]);
            hi[i % 3] = std::max(hi[i % 3], p.positions[i] + door.translation[i % 3]);
        }
    const float expectedLo[3] = {-8 * s, 0, -64 * s}, expectedHi[3] = {0, 32 * s, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(lo[i], expectedLo[i], 1e-6) << i;
        EXPECT_NEAR(hi[i], expectedHi[i], 1e-6) << i;
    }
    // Without textures every face is grey, with no texture coordinates.
    for (const GltfMaterial& m : doc.materials) {
        EXPECT_EQ(m.baseTexture, -1);
        EXPECT_FLOAT_EQ(m.baseColor[0], 0.5f);
    }
}


// The node's axes are the entity's as the game turns it: its -Z the game's
// forward direction (cos p cos y, cos p sin y, -sin p), its +X the game's
// right and its +Y the game's up, all in glTF axes; a brush model is drawn
// unturned.
TEST(GltfWorld, EntityAnglesTurnTheirNodesAsTheGameFacesThem)
{
    const struct {
        const char* keys;
        bool turned;
        double pitch, yaw, roll; // what the game makes of the keys
    } cases[] = {
        {"\"angle\" \"90\"", true, 0, 90, 0},
        {"\"angle\" \"-135.5\"", true, 0, -135.5, 0},
        {"\"angles\" \"30 45 60\"", true, 30, 45, 60},
        {"\"angles\" \"-20 200 10\" \"angle\" \"45\"", true, -20, 200, 10}, // "angles" over "angle"
        {"\"angles\" \"10 x 5\" \"angle\" \"135\"", true, 0, 135, 0},        // a broken "angles" does not count
        {"\"angle\" \"-1\"", true, -90, 0, 0},                                // up
        {"\"angle\" \"-2\"", true, 90, 0, 0},                                 // down
        {"\"angles\" \"0 -1 0\"", true, -90, 0, 0},
        {"\"angles\" \"5 -1 0\"", true, 5, -1, 0}, // a real yaw of -1 with a pitch
        {"\"angle\" \"0\"", false, 0, 0, 0},
        {"\"angle\" \"abc\"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        BspBuilder b;
        b.entities(std::string("{\"classname\" \"worldspawn\"}\n{\"classname\" \"info_player_start\" \"origin\" \"0 0 8\" ")
                   + c.keys + "}\n");
        b.room({-128, -128, -64}, {128, 128, 64}, "e1u1/wall");
        ConversionJob job;
        job.map = loadMap(b.build());
        job.doTextures = 0;
        const GltfDocument doc = buildGltfDocument(job);
        ASSERT_EQ(doc.roots.size(), 2u);
        const GltfNode& node = doc.nodes[doc.roots[1]];
        ASSERT_EQ(node.rotated, c.turned);
        if (!c.turned)
            continue;
        const float* q = node.rotation;
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-6);
        const double d = 3.141592653589793 / 180;
        const double sp = std::sin(c.pitch * d), cp = std::cos(c.pitch * d), sy = std::sin(c.yaw * d),
                     cy = std::cos(c.yaw * d), sr = std::sin(c.roll * d), cr = std::cos(c.roll * d);
        // The game's forward, right and up vectors of the angles (map axes).
        const Dir forward{cp * cy, cp * sy, -sp};
        const Dir right{-sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp};
        const Dir up{cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp};
        const std::pair<Dir, Dir> axes[] = {{{0, 0, -1}, toGltf(forward)}, {{1, 0, 0}, toGltf(right)}, {{0, 1, 0}, toGltf(up)}};
        for (const auto& [local, expected] : axes) {
            const Dir got = turned(q, local);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(got[i], expected[i], 1e-6) << "axis (" << local[0] << " " << local[1] << " " << local[2] << ")";
        }
    }

    // A door facing 270 (it opens towards map -y): its node turned, its brush not.
    float s = 0;
    const GltfDocument doc
        = roomWithBrush("{\"classname\" \"worldspawn\"}\n{\"classname\" \"func_door\" \"model\" \"*1\" \"angle\" \"270\"}\n", s);
    ASSERT_EQ(doc.roots.size(), 2u);
    const GltfNode& door = doc.nodes[doc.roots[1]];
    ASSERT_TRUE(door.rotated);
    const Dir opens = turned(door.rotation, {0, 0, -1});
    EXPECT_NEAR(opens[0], 1, 1e-6); // map -y is glTF +x
    EXPECT_NEAR(opens[1], 0, 1e-6);
    EXPECT_NEAR(opens[2], 0, 1e-6);
    ASSERT_EQ(door.children.size(), 1u);
    Dir lo, hi;
    placedBounds(doc, door, lo, hi);
    const Dir expectedLo{-8 * s, 0, -64 * s}, expectedHi{0, 32 * s, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(lo[i], expectedLo[i], 1e-6) << i;
        EXPECT_NEAR(hi[i], expectedHi[i], 1e-6) << i;
    }
}

// A train starts with its brush model's smallest corner on its first
// path_corner; one whose first target is no path_corner stays where its
// model is.
TEST(GltfWorld, TrainsStandAtTheirFirstPathCorner)
{
    BspBuilder b;
    b.entities("{\"classname\" \"worldspawn\"}\n"
               "{\"classname\" \"func_train\" \"targetname\" \"lift\" \"model\" \"*1\" \"target\" \"p1\"}\n"
               "{\"classname\" \"func_train\" \"model\" \"*2\" \"target\" \"n1\"}\n"
               "{\"classname\" \"path_corner\" \"targetname\" \"p1\" \"target\" \"p2\" \"origin\" \"100 -200 40\"}\n"
               "{\"classname\" \"path_corner\" \"targetname\" \"p2\" \"target\" \"p1\" \"origin\" \"100 -200 200\"}\n"
               "{\"classname\" \"info_null\" \"targetname\" \"n1\" \"origin\" \"-50 -50 -50\"}\n");
    b.room({-256, -256, -64}, {256, 256, 256}, "e1u1/wall");
    b.submodel({b.brush({16, -8, 0}, {80, 8, 32}, "e1u1/train")});
    b.submodel({b.brush({-40, 20, 4}, {-24, 36, 12}, "e1u1/train")});
    ConversionJob job;
    job.map = loadMap(b.build());
    job.doTextures = 0;
    const double s = job.scale;
    const GltfDocument doc = buildGltfDocument(job);
    const Vec3 centre = worldView(job.scale, job.map->mins, job.map->maxs).centre;
    // Map box (lo, hi) in glTF axes around the world's centre.
    auto expectBox = [&](const GltfNode& node, Dir mapLo, Dir mapHi) {
        Dir lo, hi;
        placedBounds(doc, node, lo, hi);
        const Dir a{-(mapHi[1] - centre[1]) * s, (mapLo[2] - centre[2]) * s, -(mapHi[0] - centre[0]) * s};
        const Dir z{-(mapLo[1] - centre[1]) * s, (mapHi[2] - centre[2]) * s, -(mapLo[0] - centre[0]) * s};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(lo[i], a[i], 1e-5) << node.name << " " << i;
            EXPECT_NEAR(hi[i], z[i], 1e-5) << node.name << " " << i;
        }
    };
    ASSERT_EQ(doc.roots.size(), 6u); // world, two trains, two corners, the info_null
    const GltfNode& lift = doc.nodes[doc.roots[1]];
    EXPECT_EQ(lift.name, "func_train lift");
    ASSERT_EQ(lift.children.size(), 1u);
    expectBox(lift, {100, -200, 40}, {164, -184, 72});
    const GltfNode& stuck = doc.nodes[doc.roots[2]];
    ASSERT_EQ(stuck.children.size(), 1u);
    expectBox(stuck, {-40, 20, 4}, {-24, 36, 12});
}
