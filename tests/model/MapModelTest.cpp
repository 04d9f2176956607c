/*
 * Checks what a loaded map derives from its lumps: the table of texture names without repeats, the
 * lookup in it, and the box around the vertexes. The synthetic cases build a BSP image with
 * BspBuilder and hand its bytes to loadMap, while the last case reads real maps from disk and is
 * skipped when there are none. A mask picks the lumps to load, and what depends on a lump left out
 * stays empty or zero.
 */
#include "model/MapModel.h"

#include "input/InputFile.h"
#include "support/BspBuilder.h"
#include "support/LoadedMap.h"

#include <gtest/gtest.h>

#include <bit>
#include <strings.h>

namespace brushlight {
namespace {

using test::BspBuilder;
using test::loadMap;

TEST(MapModel, TextureNamesIgnoreCase)
{
    BspBuilder b;
    b.polygon({{0, 0, 0}, {0, 64, 0}, {64, 64, 0}}, "e1u1/FLOOR1_3");
    b.polygon({{0, 0, 8}, {0, 64, 8}, {64, 64, 8}}, "e1u1/wall2");
    b.polygon({{0, 0, 16}, {0, 64, 16}, {64, 64, 16}}, "e1u1/floor1_3");
    auto map = loadMap(b.build());
    // The texinfo records stay three; only the name table folds the two spellings of floor1_3 into
    // one.
    ASSERT_EQ(map->texinfo.count(), 3);
    ASSERT_EQ(map->textureCount(), 2);
    // Either spelling may be the one kept, so this compares without case; wall2 has one spelling
    // and must match exactly.
    EXPECT_STRCASEEQ(map->textureNames[0], "e1u1/floor1_3");
    EXPECT_STREQ(map->textureNames[1], "e1u1/wall2");
    EXPECT_EQ(map->findTexture("E1U1/Wall2"), 1);
    EXPECT_EQ(map->findTexture("e1u1/floor1_3"), 0);
    EXPECT_EQ(map->findTexture("E1U1/FLOOR1_3"), 0);
    // The beginning of a stored name is no match.
    EXPECT_EQ(map->findTexture("e1u1/floor1"), -1);
    EXPECT_EQ(map->findTexture("e1u1/wall3"), -1);
    EXPECT_EQ(map->sourceName, "maps/test.bsp");
    // The names point into the texinfo records.
    EXPECT_TRUE(map->textureNames[1] == map->texinfo[1].texture);
}

TEST(MapModel, NoTexinfoGivesAnEmptyTable)
{
    BspBuilder b;
    b.entities(R"({"classname" "worldspawn"})");
    auto map = loadMap(b.build());
    EXPECT_EQ(map->textureCount(), 0);
    EXPECT_EQ(map->findTexture("e1u1/wall2"), -1);
    EXPECT_EQ(map->mins, (Vec3{0, 0, 0}));
    EXPECT_EQ(map->maxs, (Vec3{0, 0, 0}));
    EXPECT_EQ(map->clusterRoots.count() + map->skyClusters.count() + map->visibleFaceTotal, 0);
}

TEST(MapModel, OneVertexIsTheBounds)
{
    std::string vertex;
    // Each float is written low byte first: 7.0 is 0x40E00000 and becomes 00 00 E0 40.
    for (float v : {-3.5f, 7.f, 100.25f})
        for (int i = 0; i < 4; ++i)
            vertex.push_back(static_cast<char>(std::bit_cast<std::uint32_t>(v) >> (8 * i)));
    BspBuilder b;
    b.rawLump(kLumpVertexes, vertex);
    auto map = loadMap(b.build());
    // A box grown from zero would fail here, giving 0 for the x maximum.
    EXPECT_EQ(map->mins, (Vec3{-3.5f, 7.f, 100.25f}));
    EXPECT_EQ(map->maxs, (Vec3{-3.5f, 7.f, 100.25f}));
}

TEST(MapModel, BoundsCoverWorldAndSubmodels)
{
    BspBuilder b;
    b.room({-256, -128, 0}, {256, 128, 128}, "e1u1/floor1_3");
    b.submodel({b.brush({200, 0, -40}, {300, 8, 96}, "e1u1/door1")});
    auto map = loadMap(b.build(), kBspMaskGeometry);
    // The z minimum and x maximum come from the submodel's brush, the other sides from the room.
    EXPECT_EQ(map->mins, (Vec3{-256, -128, -40}));
    EXPECT_EQ(map->maxs, (Vec3{300, 128, 128}));
    EXPECT_EQ(map->textureCount(), 2);
}

TEST(MapModel, RealMapsHaveSortedUniqueTextures)
{
    const auto paths = test::realMapPaths(BRUSHLIGHT_SHARED_DIR);
    if (paths.empty())
        GTEST_SKIP() << "no real maps";
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        DiskFile file(path);
        MapModel map(file, kBspMaskFull);
        EXPECT_EQ(map.sourceName, path);
        ASSERT_GT(map.textureCount(), 0);
        // Strictly less proves both the order and that no two names differ by case alone.
        for (std::int32_t i = 1; i < map.textureCount(); ++i)
            ASSERT_LT(strcasecmp(map.textureNames[i - 1], map.textureNames[i]), 0);
        for (const BspTexinfo& t : map.texinfo)
            ASSERT_GE(map.findTexture(t.texture), 0) << t.texture;
        for (const Vec3& v : map.vertexes)
            for (int a = 0; a < 3; ++a)
                ASSERT_TRUE(map.mins[a] <= v[a] && v[a] <= map.maxs[a]);
        DiskFile titles(path);
        MapModel entitiesOnly(titles, kBspMaskEntities);
        EXPECT_EQ(entitiesOnly.textureCount(), 0);
        EXPECT_EQ(entitiesOnly.mins, (Vec3{0, 0, 0}));
    }
}

} // namespace
} // namespace brushlight
