/*
 * Builds small maps in memory, gives their faces lighting offsets, and follows the light from a
 * face's texture axes to the finished pages and world files. Faces get a sample grid, their style
 * blocks are summed into one lightmap, the lightmaps are packed into pages, and texture
 * coordinates or files are checked against the result. Expected texels are mostly worked out a
 * second way, straight from the lump bytes. Faces take their block offsets from a first probe load
 * where the grid sizes must be known, then the map is built again with its lighting. Tests that
 * merge faces or write worlds run the job stages in order: read the light, optimize if wanted,
 * pack, then fill or write.
 */
#include "light/LightStage.h"
#include "light/LightTable.h"
#include "light/Lightmaps.h"
#include "light/PngImage.h"

#include "convert/ConversionPreparation.h"
#include "convert/StandardStages.h"
#include "gltf/GltfWorld.h"
#include "vrml/GeometryWriter.h"
#include "input/PakArchive.h"
#include "input/InputFile.h"
#include "input/FaceGeometry.h"
#include "job/ConversionJob.h"
#include "job/Pipeline.h"
#include "model/FaceOptimizer.h"
#include "model/MapModel.h"
#include "support/BspBuilder.h"
#include "support/LoadedMap.h"
#include "support/LitFaces.h"
#include "support/SampleArchive.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempFiles.h"
#include "support/WorldText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>

using namespace brushlight;
using namespace brushlight::test;

// The grid has a sample at each multiple of 16 along an axis: first is floor(min / 16), last is
// ceil(max / 16), and the width counts both ends. For x from -40 to 24 that is floor(-2.5) = -3 to
// ceil(1.5) = 2, so 6 samples.
TEST(Lightmaps, ExtentFromTheTextureAxesAsTheGameComputesIt)
{
    struct Case {
        const char* what;
        float x0, x1;  // the face's extent along x (y runs 0 .. 32)
        float s[4];    // the s axis (t is -y)
        std::int32_t firstS, width;
    };
    // The last number of the axis is added after the dot product. With offset 8 the range 0 .. 32
    // becomes 8 .. 40, which is samples 0 .. 3 and a width of 4. With the 0.5 scale -64 .. 64
    // becomes -32 .. 32, samples -2 .. 2, a width of 5.
    const Case cases[] = {
        {"from the origin", 0, 64, {1, 0, 0, 0}, 0, 5},
        {"negative coordinates", -40, 24, {1, 0, 0, 0}, -3, 6},
        {"exactly on 16-unit boundaries", 16, 48, {1, 0, 0, 0}, 1, 3},
        {"an offset moves the grid", 0, 32, {1, 0, 0, 8}, 0, 4},
        {"a scaled axis", -64, 64, {0.5f, 0, 0, 0}, -2, 5},
        // 160 x 0.1f is 16.0000002 in double but 16 in single precision:
        // the game's grid ends at sample 1, not 2.
        {"single precision", 0, 160, {0.1f, 0, 0, 0}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BspBuilder b;
        const auto piece = floorQuad(b, c.x0, 0, c.x1, 32);
        // Replaces the whole s axis with its offset, and leaves t as floorQuad set it, so the t
        // range stays the same in each case.
        std::copy(c.s, c.s + 4, b.face(piece).s);
        // No lighting lump is set here: the extent comes from the corners and the texture axes,
        // not from stored light.
        b.face(piece).lightofs = 0;
        auto map = loadMap(b.build());
        const LightmapExtent extent = lightmapExtent(*map, map->faces[0]);
        EXPECT_EQ(extent.firstS, c.firstS);
        EXPECT_EQ(extent.width, c.width);
        // t = -y over 0 .. 32: floor(-2) .. ceil(0).
        EXPECT_EQ(extent.firstT, -2);
        EXPECT_EQ(extent.height, 3);
    }
}

// Sky and warp faces have an offset that fits the lump, just as the lit face does, so their
// surface flags alone must turn them down. The last face has ordinary flags and is turned down by
// its offset of -1.
TEST(Lightmaps, OnlyLitSurfacesCarryLight)
{
    BspBuilder b;
    const auto lit = floorQuad(b, 0, 0, 32, 32);
    const auto sky = floorQuad(b, 64, 0, 96, 32);
    const auto warp = floorQuad(b, 128, 0, 160, 32);
    const auto dark = floorQuad(b, 192, 0, 224, 32);
    b.face(lit).lightofs = 0;
    b.face(sky).lightofs = 0; // compilers give sky offset 0
    b.face(sky).flags = kSurfSky;
    b.face(warp).lightofs = 0;
    b.face(warp).flags = 0x8;
    b.face(dark).lightofs = -1;
    // A 32 x 32 quad has 3 x 3 samples of 3 bytes, so 27 bytes hold exactly one block at offset 0.
    b.lighting(countingLight(27));
    auto map = loadMap(b.build(), kBspMaskFull | kBspMaskLighting);
    EXPECT_TRUE(faceHasLight(*map, map->faces[0]));
    EXPECT_FALSE(faceHasLight(*map, map->faces[1]));
    EXPECT_FALSE(faceHasLight(*map, map->faces[2]));
    EXPECT_FALSE(faceHasLight(*map, map->faces[3]));
}

// Two steps are checked in turn: staticStyleLevels turns the entity text into one factor per
// style, and combineStyles then uses those same factors to add up a face's blocks.
TEST(Lightmaps, StylesCombineIntoOneStaticLight)
{
    BspBuilder b;
    // Spawnflag 1 appears on a switched style (33) and on an animated one (5). It may bring only
    // the first down to level 0; style 34 has no flag and stays at 1.
    b.entities(R"({"classname" "worldspawn"}
{"classname" "light" "targetname" "off" "style" "33" "spawnflags" "1"}
{"classname" "light" "targetname" "on" "style" "34"}
{"classname" "light" "style" "5" "spawnflags" "1"})");
    floorQuad(b, 0, 0, 16, 16);
    auto map = loadMap(b.build());
    const std::array<float, 256> levels = staticStyleLevels(*map);
    EXPECT_EQ(levels[0], 1.0f);
    EXPECT_EQ(levels[5], 1.0f);  // an animated style at its normal level, whatever the flags
    EXPECT_EQ(levels[33], 0.0f); // switched, starts off
    EXPECT_EQ(levels[34], 1.0f); // switched, starts on
    EXPECT_EQ(levels[40], 1.0f); // switched, no light names it

    // One sample (1 x 1 grid) per block.
    const LightmapExtent one{0, 0, 1, 1};
    // The blocks hold 3 bytes for each style in list order, including styles whose level is 0,
    // because a block that adds nothing still takes up its place.
    struct Case {
        const char* what;
        std::uint8_t styles[4];
        std::vector<std::uint8_t> blocks;
        std::vector<std::uint8_t> expected;
    };
    // In the third case styles 0, 34 and 5 are all at level 1, so red is 10 + 1 + 4 = 15, green 20
    // + 2 + 5 = 27 and blue 30 + 3 + 6 = 39. In the clamped case 200 + 100 stops at 255 while 100
    // + 100 stays 200. Style 255 ends the list, so the two blocks after it are not read as light.
    const std::vector<Case> cases = {
        {"style 0 alone", {0, 255, 255, 255}, {10, 20, 30}, {10, 20, 30}},
        {"a light that starts off adds nothing", {0, 33, 255, 255}, {10, 20, 30, 100, 100, 100}, {10, 20, 30}},
        {"a light that starts on adds its block", {0, 34, 5, 255}, {10, 20, 30, 1, 2, 3, 4, 5, 6}, {15, 27, 39}},
        {"the sum is clamped", {0, 34, 255, 255}, {200, 100, 0, 100, 100, 0}, {255, 200, 0}},
        {"a list ended early stops there", {0, 255, 34, 34}, {7, 8, 9, 90, 90, 90, 90, 90, 90}, {7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rest of the face can stay zero, since the sample data and the grid are passed in
        // separately.
        BspFace face{};
        std::copy(c.styles, c.styles + 4, face.styles);
        std::vector<std::uint8_t> out;
        combineStyles(c.blocks.data(), one, face, levels, out);
        EXPECT_EQ(out, c.expected);
    }
}

namespace {

// A page as a viewer gets it: through its PNG file.
struct DecodedPage {
    std::int32_t size = 0;
    std::vector<std::uint8_t> rgb;
    // Rows run from the top, three bytes to a texel. The row is widened before the multiplication,
    // and x and y are not checked, so callers must stay inside the page.
    std::array<std::uint8_t, 3> texel(std::int32_t x, std::int32_t y) const
    {
        const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * size + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

// Uses EXPECT and not ASSERT, because a fatal assertion can only return from a function without a
// result. A page that fails to decode is therefore still returned, in a form texel() can read.
DecodedPage decodedPage(const LightPage& page)
{
    DecodedPage decoded;
    std::int32_t width = 0, height = 0;
    EXPECT_TRUE(decodePng(encodePng(page.rgb.data(), page.size, page.size), width, height, decoded.rgb));
    EXPECT_EQ(width, page.size);
    EXPECT_EQ(height, page.size);
    // A size of 0 marks a page whose sides came back wrong. texel() then multiplies the row by 0,
    // so each read lands in the first row.
    decoded.size = width == page.size && height == page.size ? page.size : 0;
    // Gives the buffer the full page's byte count even after a failed decode, so that lookups
    // compare unequal bytes and do not run past a short vector.
    decoded.rgb.resize(static_cast<std::size_t>(page.size) * page.size * 3);
    return decoded;
}

} // namespace

TEST(LightTable, EveryCornerPointsAtItsSampleInThePage)
{
    // A room (faces on every side, with negative coordinates) and a face with
    // two styles; every block's bytes differ from all others.
    BspBuilder b;
    // Style 40 is switched and its light starts off, so its level is 0 and the styled face's
    // second block must not show in the page.
    b.entities(R"({"classname" "worldspawn"}
{"classname" "light" "targetname" "t" "style" "40" "spawnflags" "1"})");
    b.room({-48, -32, -16}, {80, 64, 48}, "e1u1/wall");
    const auto styled = floorQuad(b, 112, 0, 144, 48);
    b.face(styled).styles[1] = 40; // off at the start: only block 0 counts
    // The lump holds every face's blocks in file order with a padding of 5
    // bytes between them, as some compilers write.
    auto probe = loadMap(b.build());
    // The offsets depend on the grid sizes, which are known only once a map is loaded, hence the
    // probe load before the offsets are written back into the builder.
    std::int32_t offset = 0;
    std::vector<std::int32_t> offsets;
    for (const BspFace& face : probe->faces) {
        const LightmapExtent e = lightmapExtent(*probe, face);
        offsets.push_back(offset);
        // The styled quad spans samples 7 .. 9 by -3 .. 0, that is 3 x 4. Its two blocks take 3 *
        // 4 * 3 * 2 = 72 bytes, and the padding moves the next offset on by 77.
        offset += e.width * e.height * 3 * (face.styles[1] == 40 ? 2 : 1) + 5;
    }
    // The room was added first, so it is piece 0 and its six sides are faces 0 .. 5; the styled
    // quad follows as face 6. The offsets were gathered in that same order.
    for (int side = 0; side < 6; ++side)
        b.face(0, side).lightofs = offsets[side];
    b.face(styled).lightofs = offsets[6];
    const std::string lump = countingLight(offset);
    b.lighting(lump);

    auto map = loadMap(b.build(), kBspMaskFull | kBspMaskLighting);
    MessageLog log;
    const LightTable table = LightTable::build(*map, log);
    EXPECT_EQ(log.errorCount(), 0);
    // Fatal, as is the page count below it, because the rest of the test indexes the first page
    // and the placements directly.
    ASSERT_EQ(table.litFaces(), 7);
    ASSERT_EQ(table.pages().size(), 1u);

    const LightPage& page = table.pages()[0];
    const DecodedPage decoded = decodedPage(page);
    auto texel = [&](std::int32_t x, std::int32_t y) { return decoded.texel(x, y); };
    for (std::int32_t f = 0; f < map->faces.count(); ++f) {
        SCOPED_TRACE("face " + std::to_string(f));
        const BspFace& face = map->faces[f];
        // LightTable::build writes the lightmap index into the face, and -1 would mean no light.
        // It must be checked before it is used to look up the placement.
        ASSERT_GE(face.lightmap, 0);
        const LightPlacement& place = table.placement(face.lightmap);
        const BspTexinfo& texinfo = map->texinfo[face.texinfo];
        const std::int32_t w = place.extent.width;
        for (std::int32_t c = 0; c < face.numedges; ++c) {
            const Vec3& p = map->vertexes[cornerVertex(*map, face, c)];
            float u = 0, v = 0;
            table.lightmapCoordinate(place, texinfo.vecs[0], texinfo.vecs[1], p, u, v);
            // The corners lie on sample positions: the coordinate is a texel's centre.
            const double tx = u * page.size, ty = (1.0 - v) * page.size;
            // A corner on a sample must land in the middle of its texel, half a texel from either
            // edge, so that filtering there returns that sample unmixed. v runs upwards while rows
            // run downwards, hence the 1 - v above.
            EXPECT_NEAR(tx - std::floor(tx), 0.5, 1e-3);
            EXPECT_NEAR(ty - std::floor(ty), 0.5, 1e-3);
            // Finds the sample from the world position alone, without the table's coordinate. At s
            // = -48 the lattice line is -3, and with firstS = -3 that gives column 0.
            const auto i = static_cast<std::int32_t>(std::lround(lightAxisCoordinate(texinfo.vecs[0], p) / 16)) - place.extent.firstS;
            const auto j = static_cast<std::int32_t>(std::lround(lightAxisCoordinate(texinfo.vecs[1], p) / 16)) - place.extent.firstT;
            // Points into the face's first block, row by row with three bytes to a sample. For the
            // styled face this is the style 0 block, the one that counts.
            const std::size_t at = face.lightofs + (static_cast<std::size_t>(j) * w + i) * 3;
            const std::array<std::uint8_t, 3> expected{std::uint8_t(lump[at]), std::uint8_t(lump[at + 1]), std::uint8_t(lump[at + 2])};
            EXPECT_EQ(texel(static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty)), expected);
        }
        // The border repeats the edge: the texel left of the first sample and
        // above it are the first sample.
        EXPECT_EQ(texel(place.x - 1, place.y), texel(place.x, place.y));
        EXPECT_EQ(texel(place.x, place.y - 1), texel(place.x, place.y));
        // The border goes round the corners too: the texel diagonally past the last sample repeats
        // that last sample.
        EXPECT_EQ(texel(place.x + w, place.y + place.extent.height),
                  texel(place.x + w - 1, place.y + place.extent.height - 1));
    }
}

// Three lit quads of one texinfo in an L (A at the corner, B beside it along
// x, C along y) merge into one polygon with one lightmap over the union of
// their sample grids; every sample of every member lies at its lattice place
// in it, where two members share samples (along their common edge) the lower
// face's, and the cells of the L's missing corner repeat a covered neighbour.
TEST(LightTable, MergedLitFacesKeepEveryMembersSamples)
{
    BspBuilder b;
    floorQuad(b, 0, 0, 32, 32);      // A: s 0 .. 2, t -2 .. 0
    floorQuad(b, 32, 0, 64, 32);     // B: s 2 .. 4
    floorQuad(b, 0, 32, 32, 64);     // C: t -4 .. -2
    floorQuad(b, 128, 0, 160, 48);   // D: apart, keeps its own
    auto probe = loadMap(b.build());
    // As in the corner test, a probe load gives the grid sizes for the offsets. The extents are
    // kept as well, since the single faces are gone after merging and their samples must still be
    // found in the lump.
    std::int32_t offset = 0;
    std::vector<std::int32_t> offsets;
    std::vector<LightmapExtent> extents;
    for (const BspFace& face : probe->faces) {
        extents.push_back(lightmapExtent(*probe, face));
        offsets.push_back(offset);
        offset += extents.back().width * extents.back().height * 3 + 5;
    }
    for (int f = 0; f < 4; ++f)
        b.face(f).lightofs = offsets[f];
    const std::string lump = countingLight(offset);
    b.lighting(lump);

    TempDir dir;
    ConversionJob job;
    job.map = loadMap(b.build(), kBspMaskFull | kBspMaskLighting);
    job.outputFileName = dir.file("t.wrl");
    job.doX3d = 1;
    job.doTextures = job.doVisibility = 0;
    // The light has to be read before the faces are merged, while each face still has its own
    // block, and packed afterwards, when the joined lightmaps have their final size.
    readMapLight(job);
    // Takes the corners of the four original faces now, because optimizeFaces rewrites the model's
    // face list. They are needed later to tell which member a merged corner came from.
    std::vector<std::vector<Vec3>> cornersOf(4);
    for (std::int32_t f = 0; f < 4; ++f)
        for (std::int32_t c = 0; c < job.map->faces[f].numedges; ++c)
            cornersOf[f].push_back(faceCorner(*job.map, job.map->faces[f], c));
    optimizeFaces(*job.map, job);
    packMapLight(job);
    job.light->fill(); // the stage places the lightmaps; their texels follow here
    ASSERT_EQ(job.log.errorCount(), 0) << job.log.bytes();
    const MapModel& map = *job.map;
    const LightTable& table = *job.light;
    // The three quads of the L become one face, and D stays apart because it touches none of them.
    ASSERT_EQ(map.models[0].numfaces, 2);
    ASSERT_EQ(table.pages().size(), 1u);
    const BspFace* merged = nullptr;
    // D is still a quad, so the face with another number of edges is the merged one, wherever the
    // optimizer put it.
    for (std::int32_t f = 0; f < map.models[0].numfaces; ++f)
        if (map.faces[f].numedges != 4)
            merged = &map.faces[f];
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->numedges, 8); // the L's six corners and the two where A meets B and C on its rim
    const LightPlacement& place = table.placement(merged->lightmap);
    // The union of the three grids: s from 0 (A and C) to 4 (B), t from -4 (C) to 0 (A and B), so
    // 5 samples each way.
    EXPECT_EQ(place.extent.firstS, 0);
    EXPECT_EQ(place.extent.firstT, -4);
    EXPECT_EQ(place.extent.width, 5);
    EXPECT_EQ(place.extent.height, 5);
    // Placements of joined lightmaps stay in the table with a negative page, so that the indices
    // of the others do not move.
    std::int32_t unplaced = 0;
    for (const LightPlacement& p : table.placements())
        unplaced += p.page < 0;
    EXPECT_EQ(unplaced, 2); // the two lightmaps joined into the third

    const DecodedPage page = decodedPage(table.pages()[0]);
    // Reads a member's sample at its lattice place from the original lump. For B (s from 2, t from
    // -2, width 3) the sample s 3, t -1 is row 1, column 1, so (1 * 3 + 1) * 3 = 12 bytes past its
    // offset.
    auto lumpSample = [&](int f, std::int32_t s, std::int32_t t) { // s, t in samples on the lattice
        const LightmapExtent& e = extents[f];
        const std::size_t at = offsets[f] + (static_cast<std::size_t>(t - e.firstT) * e.width + (s - e.firstS)) * 3;
        return std::array<std::uint8_t, 3>{std::uint8_t(lump[at]), std::uint8_t(lump[at + 1]), std::uint8_t(lump[at + 2])};
    };
    auto covers = [&](int f, std::int32_t s, std::int32_t t) {
        const LightmapExtent& e = extents[f];
        return s >= e.firstS && s < e.firstS + e.width && t >= e.firstT && t < e.firstT + e.height;
    };
    // Moves a lattice place into the page: the placement's x and y hold the first sample, inside
    // the border, and that sample stands for firstS, firstT.
    auto atLattice = [&](std::int32_t s, std::int32_t t) {
        return page.texel(place.x + s - place.extent.firstS, place.y + t - place.extent.firstT);
    };
    // Every cell: the lowest member's sample, or a covered neighbour's.
    for (std::int32_t t = -4; t <= 0; ++t)
        for (std::int32_t s = 0; s <= 4; ++s) {
            SCOPED_TRACE("sample " + std::to_string(s) + ", " + std::to_string(t));
            int owner = -1;
            // Runs downwards so that the last match left in owner is the lowest face. Sample 2, -1
            // lies in both A and B and must hold A's value. D is left out because it has a
            // lightmap of its own.
            for (int f = 2; f >= 0; --f)
                if (covers(f, s, t))
                    owner = f;
            if (owner >= 0) {
                EXPECT_EQ(atLattice(s, t), lumpSample(owner, s, t));
                continue;
            }
            // B reaches s 4 but begins at t -2, and C reaches t -4 but ends at s 2, which leaves
            // four cells: s 3 and 4 by t -4 and -3.
            EXPECT_TRUE(s >= 3 && t <= -3); // only the missing corner is uncovered
            bool likeANeighbour = false;
            // Compares with the texels in the page, not with the lump: the cell at s 4, t -4 has
            // no covered cell right beside it and can match only a filled one. The bounds keep the
            // border, which repeats edge texels, from counting as a neighbour.
            for (const auto [ds, dt] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                if (s + ds >= 0 && s + ds <= 4 && t + dt >= -4 && t + dt <= 0)
                    likeANeighbour |= atLattice(s + ds, t + dt) == atLattice(s, t);
            EXPECT_TRUE(likeANeighbour);
        }
    // Every corner of the merged polygon points at the sample of the member
    // face that has that corner (the lowest one where several do).
    const BspTexinfo& texinfo = map.texinfo[merged->texinfo];
    for (std::int32_t c = 0; c < merged->numedges; ++c) {
        const Vec3 p = faceCorner(map, *merged, c);
        SCOPED_TRACE("corner " + std::to_string(p[0]) + ", " + std::to_string(p[1]));
        int owner = -1;
        // Corners are compared for exact equality, so merging must pass the vertex positions on
        // unchanged.
        for (int f = 2; f >= 0; --f)
            if (std::find(cornersOf[f].begin(), cornersOf[f].end(), p) != cornersOf[f].end())
                owner = f;
        ASSERT_GE(owner, 0);
        float u = 0, v = 0;
        table.lightmapCoordinate(place, texinfo.vecs[0], texinfo.vecs[1], p, u, v);
        const double tx = u * page.size, ty = (1.0 - v) * page.size;
        EXPECT_NEAR(tx - std::floor(tx), 0.5, 1e-3);
        EXPECT_NEAR(ty - std::floor(ty), 0.5, 1e-3);
        // Stays in lattice units without subtracting the merged grid's first sample, since
        // lumpSample takes off the owner's own first sample.
        const auto s = static_cast<std::int32_t>(std::lround(lightAxisCoordinate(texinfo.vecs[0], p) / 16));
        const auto t = static_cast<std::int32_t>(std::lround(lightAxisCoordinate(texinfo.vecs[1], p) / 16));
        EXPECT_EQ(page.texel(static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty)), lumpSample(owner, s, t));
    }
    // The border repeats the merged rectangle's edge.
    EXPECT_EQ(page.texel(place.x - 1, place.y), page.texel(place.x, place.y));
    EXPECT_EQ(page.texel(place.x + 5, place.y + 5), page.texel(place.x + 4, place.y + 4));
}

// The whole range of blocks a face needs is held against the lump's length before anything is
// read. A face that fails gets no lightmap and one error, and the faces around it keep their
// light.
TEST(LightTable, BlocksThatDoNotFitTheLumpAreErrorsNotReads)
{
    BspBuilder b;
    const auto fits = floorQuad(b, 0, 0, 32, 32);      // 3 x 3 samples: 27 bytes
    const auto overruns = floorQuad(b, 64, 0, 96, 32);
    const auto styles = floorQuad(b, 128, 0, 160, 32);
    const auto far = floorQuad(b, 192, 0, 224, 32);
    b.face(fits).lightofs = 0;
    b.face(overruns).lightofs = 10; // 10 + 27 > 30
    b.face(styles).lightofs = 0;
    // The offset is the same as that of the face that fits, so what makes this one too long is the
    // second block: 54 bytes against a lump of 30.
    b.face(styles).styles[1] = 1; // two blocks: 54 bytes
    // Adding 27 bytes to this offset overflows a 32-bit integer, so the check has to hold without
    // relying on such a sum.
    b.face(far).lightofs = INT32_MAX;
    b.lighting(countingLight(30));
    auto map = loadMap(b.build(), kBspMaskFull | kBspMaskLighting);
    MessageLog log;
    const LightTable table = LightTable::build(*map, log);
    EXPECT_EQ(table.litFaces(), 1);
    // Lightmap indices count the accepted faces from 0, and refused ones get -1.
    EXPECT_EQ(map->faces[0].lightmap, 0);
    EXPECT_EQ(map->faces[1].lightmap, -1);
    EXPECT_EQ(map->faces[2].lightmap, -1);
    EXPECT_EQ(map->faces[3].lightmap, -1);
    EXPECT_EQ(log.errorCount(), 3);
    EXPECT_NE(log.bytes().find("Lightmap of face 1 runs past the end of the lighting lump"), std::string_view::npos);
}

// The face asks for offset 0, but no lighting was given to the builder. An empty lump means a map
// without light: it sets lumpEmpty and makes no pages, and unlike an offset past the end of a
// filled lump it is not an error.
TEST(LightTable, MapWithoutLightHasNoPages)
{
    BspBuilder b;
    const auto piece = floorQuad(b, 0, 0, 32, 32);
    b.face(piece).lightofs = 0;
    auto map = loadMap(b.build(), kBspMaskFull | kBspMaskLighting);
    MessageLog log;
    const LightTable table = LightTable::build(*map, log);
    EXPECT_TRUE(table.lumpEmpty);
    EXPECT_TRUE(table.pages().empty());
    EXPECT_EQ(map->faces[0].lightmap, -1);
    EXPECT_EQ(log.errorCount(), 0);
}

TEST(LightTable, ShelvesNeverOverlapAndStayInsideTheirPages)
{
    // Sizes as real lightmaps come (3 .. 19 samples plus the border), many
    // enough for two full pages, and one too large for any page.
    std::vector<PackItem> items;
    // A fixed seed with unsigned arithmetic, which wraps by definition, gives the same sizes on
    // each run, so a failing item number can be found again.
    unsigned seed = 12345;
    for (int i = 0; i < 40000; ++i) {
        seed = seed * 1103515245 + 12345;
        // The remainder is 0 .. 16, so sides are 5 .. 21: 3 .. 19 samples and one border texel on
        // either side.
        items.push_back({5 + static_cast<std::int32_t>((seed >> 8) % 17), 5 + static_cast<std::int32_t>((seed >> 16) % 17)});
    }
    items.push_back({kMaxLightPageSize + 1, 4});
    // Writes page, x and y into the items and returns the side of each square page. An item that
    // cannot fit any page gets page -1 and leaves the others alone.
    const std::vector<std::int32_t> sizes = packShelves(items);
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(items.back().page, -1);
    std::vector<std::vector<std::uint8_t>> used;
    for (std::int32_t size : sizes) {
        EXPECT_LE(size, kMaxLightPageSize);
        used.emplace_back(static_cast<std::size_t>(size) * size, 0);
    }
    std::int64_t area = 0;
    // Stops before the last item, the oversized one, which has no page to index.
    for (std::size_t k = 0; k + 1 < items.size(); ++k) {
        const PackItem& item = items[k];
        ASSERT_GE(item.page, 0);
        const std::int32_t size = sizes[item.page];
        ASSERT_LE(item.x + item.width, size);
        ASSERT_LE(item.y + item.height, size);
        // One counter for each texel: the first item to cover it finds 0, and a second one finds 1
        // and fails. The bounds were asserted just above, so the writes stay inside the page.
        for (std::int32_t y = item.y; y < item.y + item.height; ++y)
            for (std::int32_t x = item.x; x < item.x + item.width; ++x)
                ASSERT_EQ(used[item.page][static_cast<std::size_t>(y) * size + x]++, 0) << "overlap at item " << k;
        area += static_cast<std::int64_t>(item.width) * item.height;
    }
    std::int64_t pages = 0;
    for (std::int32_t size : sizes)
        pages += static_cast<std::int64_t>(size) * size;
    // Rules out a packer that avoids overlap by wasting room: at least 70 percent of the area of
    // all pages together must be covered by items.
    EXPECT_GE(static_cast<double>(area) / pages, 0.7);
}

TEST(LightTable, RealMapsLightEveryLitFace)
{
    const std::vector<std::string> paths = realMapPaths(BRUSHLIGHT_SHARED_DIR);
    // Without maps there is nothing to check, and skipping shows that in the report where a pass
    // would hide it.
    if (paths.empty())
        GTEST_SKIP() << "no real maps beside the project";
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        DiskFile file(path);
        MapModel map(file, kBspMaskGeometry | kBspMaskLighting);
        MessageLog log;
        const LightTable table = LightTable::build(map, log);
        EXPECT_EQ(log.errorCount(), 0) << log.bytes();
        // Counts the lit faces with faceHasLight, so a face that build dropped without an error
        // still shows up as a difference.
        std::int32_t lit = 0;
        for (const BspFace& face : map.faces)
            lit += faceHasLight(map, face) ? 1 : 0;
        EXPECT_EQ(table.litFaces(), lit);
        EXPECT_GT(lit, 0);
        EXPECT_GE(table.fillRatio(), 0.7);

        // The pages are filled by several threads, a run of lightmaps each:
        // every lightmap's rectangle holds its own samples, the border its
        // edge's, wherever its run fell; the page outside them stays black.
        const std::array<float, 256> levels = staticStyleLevels(map);
        std::vector<std::vector<bool>> covered(table.pages().size());
        for (std::size_t p = 0; p < table.pages().size(); ++p)
            covered[p].assign(static_cast<std::size_t>(table.pages()[p].size) * table.pages()[p].size, false);
        // Mismatches are counted and checked once for each map, since an expectation for each
        // texel would bury the report under a single misplaced lightmap.
        int wrong = 0;
        for (const BspFace& face : map.faces) {
            if (face.lightmap < 0)
                continue;
            const LightPlacement& place = table.placement(face.lightmap);
            ASSERT_GE(place.page, 0);
            const LightPage& page = table.pages()[place.page];
            std::vector<std::uint8_t> samples;
            combineStyles(map.lighting.data() + face.lightofs, place.extent, face, levels, samples);
            const std::int32_t w = place.extent.width, h = place.extent.height;
            // Runs one step past the grid on each side to take in the border.
            for (std::int32_t j = -1; j <= h; ++j)
                for (std::int32_t i = -1; i <= w; ++i) {
                    const std::size_t texel = static_cast<std::size_t>(place.y + j) * page.size + place.x + i;
                    // Clamping turns a border position into its nearest edge sample: with a width
                    // of 5, column -1 reads sample 0 and column 5 reads sample 4.
                    const std::size_t sample = static_cast<std::size_t>(std::clamp(j, 0, h - 1)) * w + std::clamp(i, 0, w - 1);
                    covered[place.page][texel] = true;
                    wrong += !std::equal(samples.begin() + sample * 3, samples.begin() + sample * 3 + 3,
                                         page.rgb.begin() + texel * 3);
                }
        }
        // What no lightmap or border covered must be black. Joining the three bytes with OR gives
        // 0 only if all of them are 0.
        for (std::size_t p = 0; p < table.pages().size(); ++p)
            for (std::size_t texel = 0; texel < covered[p].size(); ++texel)
                wrong += !covered[p][texel]
                    && (table.pages()[p].rgb[texel * 3] | table.pages()[p].rgb[texel * 3 + 1] | table.pages()[p].rgb[texel * 3 + 2]) != 0;
        EXPECT_EQ(wrong, 0);
    }
}

// Runs the whole standard pipeline on the sample archive and reads the written files back, so it
// also covers how the stages hand the light on to the world writer.
TEST(X3dWorld, SampleWorldIsX3dWithLitShapesAndItsPages)
{
    TempDir dir;
    ConversionJob job;
    ScriptedUserInterface ui;
    setUpSampleJob(job, dir.path());
    job.doX3d = 1;
    // Keeps the world as plain text, because it is searched for words below.
    job.doCompress = 0;
    job.doSubmodels = job.doAnimation = job.doVisibility = 1;
    ASSERT_TRUE(prepareConversion(job, ui, "maps/sample.bsp"));
    runPipeline(job, standardStages(), ui);
    ASSERT_TRUE(job.succeeded) << job.log.bytes();
    EXPECT_EQ(job.log.errorCount(), 0) << job.log.bytes();

    const std::string world = readFile(dir.file("out/sample.x3dv"));
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // first line, its line end included.
    EXPECT_EQ(world.rfind("#X3D V3.3 utf8\r\n", 0), 0u);
    EXPECT_NE(world.find("PROFILE Immersive"), std::string::npos);
    EXPECT_NE(world.find("MultiTexture {"), std::string::npos);
    EXPECT_NE(world.find("MultiTextureCoordinate {"), std::string::npos);
    EXPECT_NE(world.find("sample-light0.png"), std::string::npos);
    // VRML's interface keywords are gone outside strings (scripts keep their text).
    const std::string outsideStrings = std::regex_replace(world, std::regex(R"("(\\.|[^"\\])*")"), "\"\"");
    // The spaces keep the words whole, so a longer name that merely contains one of them does not
    // count.
    for (const char* keyword : {"eventIn ", "eventOut ", "exposedField ", " field "})
        EXPECT_EQ(outsideStrings.find(keyword), std::string::npos) << keyword;
    EXPECT_NE(outsideStrings.find("inputOutput "), std::string::npos);

    std::int32_t w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    const std::string png = readFile(dir.file("out/sample-light0.png"));
    ASSERT_TRUE(decodePng(std::vector<std::uint8_t>(png.begin(), png.end()), w, h, rgb));
    EXPECT_EQ(w, job.light->pages()[0].size);
    // Ties the file to the table: the decoded image must be byte for byte the page the job still
    // holds in memory.
    EXPECT_EQ(rgb, job.light->pages()[0].rgb);
}

// The game draws translucent faces without their lightmap, the texture at its
// own brightness with alpha 0.33 (SURF_TRANS33) or 0.66 (SURF_TRANS66): so do
// the X3D world (no Material, a ColorRGBA per polygon) and the glTF file
// (KHR_materials_unlit). Water keeps the plain world's look, and an opaque
// face its lightmap.
TEST(X3dWorld, TranslucentFacesAreUnlitWithTheGamesOpacity)
{
    BspBuilder b;
    const auto floor = floorQuad(b, 0, 0, 32, 32);
    const auto glass = b.polygon({{64, 0, 0}, {64, 32, 0}, {96, 32, 0}, {96, 0, 0}}, "e1u1/glass", kSurfTrans33);
    const auto screen = b.polygon({{128, 0, 0}, {128, 32, 0}, {160, 32, 0}, {160, 0, 0}}, "e1u1/screen", kSurfTrans66);
    b.polygon({{192, 0, 0}, {192, 32, 0}, {224, 32, 0}, {224, 0, 0}}, "e1u1/water", kSurfWarp);
    // Glass and screen get a valid block like the floor's, so they are unlit because of their
    // translucency and not for want of light data. The water gets no offset.
    for (const auto piece : {floor, glass, screen})
        b.face(piece).lightofs = 0;
    // One block of 3 x 3 samples, which the three faces share at offset 0.
    b.lighting(countingLight(3 * 3 * 3));
    TempDir dir;
    ConversionJob job;
    job.map = loadMap(b.build(), kBspMaskFull | kBspMaskLighting);
    job.outputFileName = dir.file("t.wrl");
    job.doX3d = job.doGlb = 1;
    // With textures off the glTF materials get the untextured names looked up below, and with the
    // optimizer off each polygon keeps a face of its own.
    job.doTextures = job.doBackground = job.doOptfaces = job.doCompress = 0;
    readMapLight(job);
    packMapLight(job);
    writeWorldWithEntities(job);
    ASSERT_EQ(job.log.errorCount(), 0) << job.log.bytes();

    const std::string world = test::withoutLayout(readFile(dir.file("t.x3dv")));
    // The game's opacity goes straight into the fourth number of the colour, whereas a Material
    // would state it the other way round, as transparency.
    EXPECT_NE(world.find("color ColorRGBA {\ncolor [\n0.5 0.5 0.5 0.33\n]\n}"), std::string::npos) << world;
    EXPECT_NE(world.find("color ColorRGBA {\ncolor [\n0.5 0.5 0.5 0.66\n]\n}"), std::string::npos);
    EXPECT_NE(world.find("t-light0.png"), std::string::npos); // the opaque floor keeps its light
    // One Material in the world, the water's, as in the VRML world.
    EXPECT_EQ(std::regex_search(world, std::regex("transparency 0\\.(33|66)")), false);
    EXPECT_NE(world.find("diffuseColor 0 0 1\nambientIntensity 1\ntransparency 0.5"), std::string::npos);
    const std::string vrml = test::withoutLayout(readFile(dir.file("t.wrl")));
    // The same job also writes the plain VRML world, which must keep to Material transparency, as
    // ColorRGBA belongs to X3D.
    EXPECT_EQ(vrml.find("ColorRGBA"), std::string::npos);
    EXPECT_NE(vrml.find("transparency 0.33"), std::string::npos);

    const GltfDocument doc = buildGltfDocument(job);
    // Holds pointers into doc.materials, so doc must stay alive and unchanged while the map is in
    // use.
    std::map<std::string, const GltfMaterial*> byName;
    for (const GltfMaterial& m : doc.materials)
        byName[m.name] = &m;
    // These must be fatal: looking up a missing name with [] would insert a null pointer, which
    // the checks below would then follow.
    ASSERT_TRUE(byName.count("untextured (33% translucent)"));
    ASSERT_TRUE(byName.count("untextured (66% translucent)"));
    ASSERT_TRUE(byName.count("untextured water (warp)"));
    EXPECT_TRUE(byName["untextured (33% translucent)"]->unlit);
    EXPECT_FLOAT_EQ(byName["untextured (33% translucent)"]->baseColor[3], 0.33f);
    EXPECT_EQ(byName["untextured (33% translucent)"]->occlusionTexture, -1);
    EXPECT_FLOAT_EQ(byName["untextured (66% translucent)"]->baseColor[3], 0.66f);
    EXPECT_FALSE(byName["untextured water (warp)"]->unlit);
    // Water stays a lit material, and its alpha of 0.5 agrees with the transparency of 0.5 in the
    // X3D world.
    EXPECT_FLOAT_EQ(byName["untextured water (warp)"]->baseColor[3], 0.5f);
    const std::vector<std::uint8_t> glb = glbFile(doc);
    // Takes the whole binary file as one string. The iterator pair keeps zero bytes, so the JSON
    // part can be searched without finding where it starts.
    const std::string json(glb.begin(), glb.end());
    EXPECT_NE(json.find("\"extensionsUsed\":[\"KHR_materials_unlit\"]"), std::string::npos);
    EXPECT_NE(json.find("\"extensions\":{\"KHR_materials_unlit\":{}}"), std::string::npos);
}

// The factor is applied to each channel, and the result is held at 255 so that it does not wrap
// round to a dark value.
TEST(LightTable, OverbrightDoublesThePagesSamples)
{
    BspBuilder b;
    const auto piece = floorQuad(b, 0, 0, 16, 16); // 2 x 2 samples
    b.face(piece).lightofs = 0;
    // The length is given because the data contains a zero byte, at which a plain string literal
    // would end. The 12 bytes are 2 x 2 samples of 3.
    b.lighting(std::string("\x64\xC8\x32\x01\x02\x03\x80\x7F\x00\xFF\x10\x20", 12));
    auto map = loadMap(b.build(), kBspMaskFull | kBspMaskLighting);
    MessageLog log;
    const LightTable table = LightTable::build(*map, log, 2.0f);
    const LightPlacement& place = table.placement(0);
    const LightPage& page = table.pages().at(0);
    // Counts from the placement's x and y, so i and j are sample numbers and the border is left
    // out.
    auto sample = [&](int i, int j) {
        const std::uint8_t* p = page.rgb.data() + (static_cast<std::size_t>(place.y + j) * page.size + place.x + i) * 3;
        return std::vector<std::uint8_t>{p[0], p[1], p[2]};
    };
    // Green is 0xC8 = 200 and doubles to 400, so it stops at 255, while the other two channels
    // double exactly.
    EXPECT_EQ(sample(0, 0), (std::vector<std::uint8_t>{200, 255, 100}));
    EXPECT_EQ(sample(1, 0), (std::vector<std::uint8_t>{2, 4, 6}));
    // The edge of the clamp: 0x80 = 128 doubles to 256 and is cut to 255, 0x7F = 127 doubles to
    // 254 and still fits, and 0 stays 0.
    EXPECT_EQ(sample(0, 1), (std::vector<std::uint8_t>{255, 254, 0}));
    EXPECT_EQ(sample(1, 1), (std::vector<std::uint8_t>{255, 32, 64}));
}
