#include "vrml/GeometryWriter.h"

#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "support/BspBuilder.h"
#include "support/LitFaces.h"
#include "support/LoadedMap.h"
#include "support/TempFiles.h"
#include "support/WorldText.h"
#include "vrml/VrmlWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace brushlight {
namespace {

using test::BspBuilder;
using test::floorQuad;

class GeometryWriterTest : public ::testing::Test {
protected:
    void load(const BspBuilder& builder)
    {
        job.map = test::loadMap(builder.build(), kBspMaskGeometry);
        job.textures.reset(job.map->textureNames);
        job.doTextures = 0;
        job.doOptfaces = 0;
    }
    // Sets the size slot of a texture, as the texture stage would.
    void setTextureSize(const char* name, std::uint32_t slot)
    {
        const std::int32_t index = job.map->findTexture(name);
        ASSERT_GE(index, 0) << name;
        job.textures.setSlot(index, slot);
    }
    // Runs body on a writer over a fresh file (scale 1, centre at the origin)
    // and returns the written text.
    std::string write(const std::function<void(VrmlWriter&)>& body, bool compress = false)
    {
        const std::string path = dir.file(compress ? "out.wrl.gz" : "out.wrl");
        {
            VrmlWriter writer(path, compress);
            body(writer);
            counters = {writer.faces, writer.facesets, writer.vertexes, writer.submodels};
            writer.finish();
        }
        return test::worldText(path, compress);
    }
    std::string writeModel(std::int32_t model, bool compress = false)
    {
        return write([&](VrmlWriter& w) { writeModelGeometry(w, job, model); }, compress);
    }

    ConversionJob job;
    test::TempDir dir;
    struct Counters {
        std::uint32_t faces, facesets, vertexes, submodels;
        bool operator==(const Counters&) const = default;
    } counters{};
};

TEST_F(GeometryWriterTest, OneTriangleIsOneShapeWithOneIndexLine)
{
    BspBuilder b;
    b.polygon({{8, 16, 32}, {72, 16, 32}, {8, 80, 32}}, "e1u1/floor");
    load(b);
    EXPECT_EQ(writeModel(0), "Shape {\n"
                             "appearance Appearance {\n"
                             "material Material {\n"
                             "diffuseColor 0.5 0.5 0.5\n"
                             "ambientIntensity 1\n"
                             "}\n"
                             "}\n"
                             "geometry IndexedFaceSet { # 1 faces\n"
                             "colorPerVertex FALSE\n"
                             "coord DEF L1 Coordinate { # 3 points\n"
                             "point [\n"
                             "-16 32 -8,\n"
                             "-16 32 -72,\n"
                             "-80 32 -8\n"
                             "]\n"
                             "}\n"
                             "coordIndex [\n"
                             "2, 1, 0\n"
                             "]\n"
                             "}\n"
                             "}\n");
    EXPECT_EQ(counters, (Counters{1, 1, 3, 0}));
}

TEST_F(GeometryWriterTest, UntexturedFacesetsShareTheCoordinateNode)
{
    // Two opaque faces with different textures make one grey faceset; the
    // warp face a blue, half transparent one that uses the same Coordinate node.
    BspBuilder b;
    floorQuad(b, 0, 0, 64, 64, 0, "e1u1/water", kSurfWarp);
    b.polygon({{0, 0, 0}, {64, 64, 0}, {64, 0, 0}}, "e1u1/floor");
    b.polygon({{0, 0, 0}, {0, 64, 0}, {64, 64, 0}}, "e1u1/wall");
    load(b);
    EXPECT_EQ(writeModel(0), "Shape {\n"
                             "appearance Appearance {\n"
                             "material Material {\n"
                             "diffuseColor 0.5 0.5 0.5\n"
                             "ambientIntensity 1\n"
                             "}\n"
                             "}\n"
                             "geometry IndexedFaceSet { # 2 faces\n"
                             "colorPerVertex FALSE\n"
                             "coord DEF L1 Coordinate { # 4 points\n"
                             "point [\n"
                             "-0 0 -0,\n"
                             "-64 0 -0,\n"
                             "-64 0 -64,\n"
                             "-0 0 -64\n"
                             "]\n"
                             "}\n"
                             "coordIndex [\n"
                             "3, 2, 0, -1,\n"
                             "2, 1, 0\n"
                             "]\n"
                             "}\n"
                             "}\n"
                             "Shape {\n"
                             "appearance Appearance {\n"
                             "material Material {\n"
                             "diffuseColor 0 0 1\n"
                             "ambientIntensity 1\n"
                             "transparency 0.5\n"
                             "}\n"
                             "}\n"
                             "geometry IndexedFaceSet { # 1 faces\n"
                             "colorPerVertex FALSE\n"
                             "coord USE L1\n"
                             "coordIndex [\n"
                             "3, 2, 1, 0\n"
                             "]\n"
                             "}\n"
                             "}\n");
    EXPECT_EQ(counters, (Counters{3, 2, 4, 0}));
}

TEST_F(GeometryWriterTest, TranslucentSurfacesKeepTheirTextureWithAMaterial)
{
    BspBuilder b;
    floorQuad(b, 0, 0, 64, 64, 0, "e1u1/glass33", kSurfTrans33);
    floorQuad(b, 0, 0, 64, 64, 16, "e1u1/glass66", kSurfTrans66);
    load(b);
    job.doTextures = 1;
    setTextureSize("e1u1/glass33", 64 | 64 << 16);
    setTextureSize("e1u1/glass66", 64 | 64 << 16);
    const std::string text = writeModel(0);
    EXPECT_NE(text.find("appearance Appearance {\n"
                        "material Material {\n"
                        "transparency 0.33\n"
                        "}\n"
                        "texture ImageTexture {\n"
                        "url \"e1u1/glass33.gif\"\n"
                        "}\n"
                        "}\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("material Material {\ntransparency 0.66\n}\ntexture ImageTexture {\nurl \"e1u1/glass66.gif\""),
              std::string::npos)
        << text;
}

TEST_F(GeometryWriterTest, QuadsMappedOnceShareTheUnitSquare)
{
    // Each quad shows its 64 x 64 texture once (the second one a texture
    // width further along, which the offsets take away).
    BspBuilder b;
    floorQuad(b, 0, 0, 64, 64, 0, "e1u1/floor");
    floorQuad(b, 64, 0, 128, 64, 32, "e1u1/wall");
    load(b);
    job.doTextures = 1;
    setTextureSize("e1u1/floor", 64 | 64 << 16);
    setTextureSize("e1u1/wall", 64 | 64 << 16);
    const std::string text = writeModel(0);
    EXPECT_NE(text.find("coordIndex [\n"
                        "3, 2, 1, 0\n"
                        "]\n"
                        "texCoord DEF L2 TextureCoordinate {\n"
                        "point [\n"
                        "0 0,\n"
                        "0 1,\n"
                        "1 0,\n"
                        "1 1\n"
                        "]\n"
                        "}\n"
                        "texCoordIndex [\n"
                        "2, 3, 1, 0\n"
                        "]\n"
                        "}\n"
                        "}\n"
                        "Shape {\n"
                        "appearance Appearance {\n"
                        "texture ImageTexture {\n"
                        "url \"e1u1/wall.gif\"\n"
                        "}\n"
                        "}\n"
                        "geometry IndexedFaceSet { # 1 faces\n"
                        "colorPerVertex FALSE\n"
                        "coord USE L1\n"
                        "coordIndex [\n"
                        "7, 6, 5, 4\n"
                        "]\n"
                        "texCoord USE L2\n"
                        "texCoordIndex [\n"
                        "2, 3, 1, 0\n"
                        "]\n"
                        "}\n"
                        "}\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("material"), std::string::npos) << "a textured opaque surface has no material";
}

TEST_F(GeometryWriterTest, NeighboursKeepAContinuousTexture)
{
    // Two quads side by side: the second one's offset is lowered to its
    // neighbour's, so its u runs on from 1 to 2. Plain output lists the shared
    // coordinates first; compressed output keeps the (u, v) order.
    BspBuilder b;
    floorQuad(b, 0, 0, 64, 64, 0, "e1u1/floor");
    floorQuad(b, 64, 0, 128, 64, 0, "e1u1/floor");
    load(b);
    job.doTextures = 1;
    setTextureSize("e1u1/floor", 64 | 64 << 16);

    const std::string plain = writeModel(0);
    EXPECT_NE(plain.find("texCoord TextureCoordinate {\n"
                         "point [\n"
                         "1 0,\n"
                         "1 1,\n"
                         "0 0,\n"
                         "0 1,\n"
                         "2 0,\n"
                         "2 1\n"
                         "]\n"
                         "}\n"
                         "texCoordIndex [\n"
                         "0, 1, 3, 2, -1,\n"
                         "4, 5, 1, 0\n"
                         "]\n"),
              std::string::npos)
        << plain;

    const std::string compressed = writeModel(0, true);
    EXPECT_NE(compressed.find("texCoord TextureCoordinate {point [0 0,0 1,1 0,1 1,2 0,2 1\n]}"
                              "texCoordIndex [2,3,1,0,-1,4,5,3,2\n]"),
              std::string::npos)
        << compressed;
}

TEST_F(GeometryWriterTest, AFaceVisitingAVertexTwiceUsesOneCoordinateThere)
{
    // Two triangles joined at the origin, which the face visits twice: both
    // visits have one texture coordinate, found through the corner lookup.
    BspBuilder b;
    b.polygon({{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {0, 0, 0}, {0, -64, 0}, {-64, -64, 0}}, "e1u1/floor");
    load(b);
    job.doTextures = 1;
    setTextureSize("e1u1/floor", 64 | 64 << 16);
    const std::string text = writeModel(0);
    // u = x / 64 and v = y / 64, moved by the face's offsets (-1, -1).
    const std::size_t points = text.find("TextureCoordinate {\npoint [\n");
    ASSERT_NE(points, std::string::npos) << text;
    const std::size_t indexes = text.find("texCoordIndex [\n", points);
    ASSERT_NE(indexes, std::string::npos) << text;
    const std::string pointText = text.substr(points, indexes - points);
    const std::string indexText = text.substr(indexes, text.find(']', indexes) - indexes);
    EXPECT_EQ(pointText, "TextureCoordinate {\npoint [\n1 1,\n0 0,\n1 0,\n1 2,\n2 2\n]\n}\n") << text;
    // Written as its two triangles, each one's corners last first: (64, 64),
    // (0, 64), the origin; (0, -64), the origin, (-64, -64).
    EXPECT_EQ(indexText, "texCoordIndex [\n4, 3, 0, -1, 2, 0, 1\n") << text;
}

TEST_F(GeometryWriterTest, MissingTextureGivesAnUntexturedShape)
{
    BspBuilder b;
    floorQuad(b, 0, 0, 64, 64, 0, "e1u1/gone");
    load(b);
    job.doTextures = 1;
    setTextureSize("e1u1/gone", kTextureMissing);
    const std::string text = writeModel(0);
    EXPECT_NE(text.find("appearance Appearance {\nmaterial Material {\ndiffuseColor 0.5 0.5 0.5\n"
                        "ambientIntensity 1\n}\n}\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("ImageTexture"), std::string::npos);
    EXPECT_EQ(text.find("texCoord"), std::string::npos);
}

TEST_F(GeometryWriterTest, ConvexFalseOnlyForMergedFacesWithOptimisationOn)
{
    BspBuilder b;
    floorQuad(b, 0, 0, 64, 64, 0, "e1u1/floor");
    load(b);
    job.map->faces[0].planenum = kMergedFacePlane;
    EXPECT_EQ(writeModel(0).find("convex FALSE"), std::string::npos);
    job.doOptfaces = 1;
    EXPECT_NE(writeModel(0).find("colorPerVertex FALSE\nconvex FALSE\ncoord DEF L1"), std::string::npos);
    job.map->faces[0].planenum = 0;
    EXPECT_EQ(writeModel(0).find("convex FALSE"), std::string::npos);
}

// A face that is not convex goes as triangles that cover it (a convex Shape's
// viewer would fan it from its first corner), in both index lists; a convex
// face and a merged one (which a viewer of a Shape that may be concave
// triangulates itself) stay polygons, and a face on a line writes no line.
TEST_F(GeometryWriterTest, FacesThatAreNotConvexGoAsTriangles)
{
    BspBuilder b;
    floorQuad(b, 0, 0, 64, 64, 0, "e1u1/floor");
    // Corners 0 to 4; the third is reflex.
    b.polygon({{64, 0, 0}, {64, 64, 0}, {96, 16, 0}, {128, 64, 0}, {128, 0, 0}}, "e1u1/floor");
    b.polygon({{0, 0, 8}, {0, 32, 8}, {0, 64, 8}}, "e1u1/floor");
    load(b);
    job.doTextures = 1;
    setTextureSize("e1u1/floor", 64 | 64 << 16);
    for (const bool merged : {false, true}) {
        SCOPED_TRACE(merged ? "merged quad" : "no merged face");
        job.doOptfaces = merged;
        job.map->faces[0].planenum = merged ? kMergedFacePlane : 0;
        const std::string text = writeModel(0);
        EXPECT_EQ(text.find("convex FALSE") != std::string::npos, merged);
        // The pentagon's corners are 3, 2, 4, 5 and 6 in the vertex list: its
        // triangles (reversed, as polygons are) cut it from the reflex corner.
        EXPECT_NE(text.find("coordIndex [\n3, 2, 1, 0, -1,\n4, 2, 3, -1, 6, 5, 4, -1, 3, 6, 4\n]\n"), std::string::npos) << text;
        // The texture coordinates of those corners are 2, 3, 5, 7 and 6.
        EXPECT_NE(text.find("texCoordIndex [\n2, 3, 1, 0, -1,\n5, 3, 2, -1, 6, 7, 5, -1, 2, 6, 5\n]\n"), std::string::npos) << text;
    }
}

TEST_F(GeometryWriterTest, SkyAndNoDrawFacesAreLeftOut)
{
    BspBuilder b;
    floorQuad(b, 0, 0, 64, 64, 0, "e1u1/sky", kSurfSky);
    floorQuad(b, 0, 0, 64, 64, 8, "e1u1/clip", kSurfNoDraw);
    b.submodel({floorQuad(b, 0, 0, 64, 64, 16, "e1u1/door")});
    load(b);
    job.setStage("test", 100);
    EXPECT_EQ(writeModel(0), "");
    EXPECT_EQ(counters, (Counters{0, 0, 0, 0}));
    EXPECT_EQ(job.progress().stepsDone, 0);

    const std::string door = writeModel(1);
    EXPECT_EQ(door.rfind("Shape {\n", 0), 0u) << "no enclosing node for a submodel";
    EXPECT_EQ(counters, (Counters{1, 1, 4, 1}));
}

TEST_F(GeometryWriterTest, TheWorldReachesItsProgressTotal)
{
    // The world writer's total: every vertex once, every world face once per
    // index list (three times with textures), whatever was skipped or missing.
    struct Case {
        bool textures;
        std::uint32_t floorSize;
    };
    for (const Case c : {Case{false, 0}, Case{true, 64 | 64 << 16}, Case{true, kTextureMissing}}) {
        BspBuilder b;
        b.room({0, 0, 0}, {256, 256, 128}, "e1u1/floor");
        floorQuad(b, 0, 0, 64, 64, 0, "e1u1/sky", kSurfSky);
        b.polygon({{300, 0, 0}, {300, 64, 0}}, "e1u1/floor");                  // two edges: not a face to draw
        floorQuad(b, 500, 500, 600, 600, 0, "e1u1/sky", kSurfSky);      // vertexes used by no written face
        load(b);
        job.doTextures = c.textures;
        if (c.textures)
            setTextureSize("e1u1/floor", c.floorSize);
        const BspModel& world = job.map->models[0];
        const std::int32_t total = job.map->vertexes.count() + (c.textures ? 3 : 1) * world.numfaces;
        job.setStage("test", total);
        writeModel(0);
        EXPECT_EQ(job.progress().stepsDone, total) << c.textures << " " << c.floorSize;
    }
}

TEST_F(GeometryWriterTest, FacesetsFollowTheSurfaceKindThenTheTextureNameInAnyLetterCase)
{
    // Faces in file order: two spellings of one texture apart, a translucent
    // face between them. With textures, the opaque facesets come first, by
    // name regardless of case (the two spellings one faceset), then the
    // translucent one; without, the opaque faces are one.
    BspBuilder b;
    b.polygon({{0, 0, 0}, {64, 64, 0}, {64, 0, 0}}, "b/wall");
    b.polygon({{0, 0, 8}, {64, 64, 8}, {64, 0, 8}}, "a/glass", kSurfTrans33);
    b.polygon({{0, 0, 16}, {64, 64, 16}, {64, 0, 16}}, "A/floor");
    b.polygon({{0, 0, 24}, {64, 64, 24}, {64, 0, 24}}, "B/WALL");
    load(b);
    // The facesets' face counts and texture URLs, in written order.
    auto shapes = [](const std::string& text) {
        std::string found;
        for (std::size_t at = text.find(" # "); at != std::string::npos; at = text.find(" # ", at + 1))
            if (text.compare(text.find(' ', at + 3), 7, " faces\n") == 0)
                found += text.substr(at + 3, text.find(' ', at + 3) - at - 3) + " ";
        for (std::size_t at = text.find("url \""); at != std::string::npos; at = text.find("url \"", at + 1))
            found += text.substr(at + 5, text.find('"', at + 5) - at - 5) + " ";
        return found;
    };
    EXPECT_EQ(shapes(writeModel(0)), "3 1 ");
    EXPECT_EQ(counters.facesets, 2u);
    job.doTextures = 1;
    for (const char* name : {"b/wall", "a/glass", "A/floor"})
        setTextureSize(name, 64 | 64 << 16);
    EXPECT_EQ(shapes(writeModel(0)), "1 2 1 A/floor.gif b/wall.gif a/glass.gif ");
    EXPECT_EQ(counters.facesets, 3u);
}

} // namespace
} // namespace brushlight
