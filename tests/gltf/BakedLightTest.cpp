// --glb-baked: every lit face's base colour is its wall texture times its
// light, read back from the file's own PNG pages at each corner and in each
// triangle's middle.

#include "gltf/GltfWorld.h"

#include "convert/ConversionPreparation.h"
#include "convert/StandardStages.h"
#include "extract/TexturePixels.h"
#include "input/PakArchive.h"
#include "job/ConversionJob.h"
#include "job/Pipeline.h"
#include "light/PngImage.h"
#include "support/BspBuilder.h"
#include "support/ImageBuilder.h"
#include "support/PakBuilder.h"
#include "support/SampleArchive.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace brushlight;
using namespace brushlight::test;

namespace {

using Rgb = std::array<int, 3>;

// The six walls of the room: each its own one-colour texture (a palette
// index) and one of two lights (an offset into the lighting lump, which holds
// two runs of one RGB sample each).
struct Wall {
    int side;
    std::array<double, 3> normal; // the inward normal in glTF axes
    std::uint8_t paletteIndex;
    int lightRun;
};
// The palette indices all differ, so a wall drawn with another's texture can be told apart, and
// opposite walls get different lights. The wall at the smallest map x faces map +x, which is glTF
// -z.
const Wall kWalls[] = {
    {kMinX, {0, 0, -1}, 40, 0}, {kMaxX, {0, 0, 1}, 80, 1},  {kMinY, {-1, 0, 0}, 120, 0},
    {kMaxY, {1, 0, 0}, 160, 1}, {kMinZ, {0, 1, 0}, 200, 0}, {kMaxZ, {0, -1, 0}, 230, 1},
};
// The three channels differ within each light, so swapped channels would show.
const Rgb kLight[2] = {{60, 120, 180}, {250, 100, 20}};
constexpr std::int32_t kRunBytes = 4096;

// Names the face's texture, the pack member and the later lookup alike; the three must agree for a
// wall to find its texture.
std::string wallTexture(int i) { return "bake/wall" + std::to_string(i); }

} // namespace

TEST(BakedLight, EveryLitTexelIsTheWallTextureTimesItsLight)
{
    BspBuilder b;
    b.entities("{\"classname\" \"worldspawn\"}\n{\"classname\" \"info_player_start\" \"origin\" \"0 0 0\"}\n");
    const auto room = b.room({-200, -136, -72}, {232, 152, 88}, "bake/wall0");
    std::string lump;
    // Fills run 0 with the first light and run 1 with the second. The inner counter restarts at 0,
    // so the second run begins with a red byte at offset 4096 although 4096 is no multiple of 3.
    for (const Rgb& light : kLight)
        for (std::int32_t i = 0; i < kRunBytes; ++i)
            lump += static_cast<char>(light[i % 3]);
    b.lighting(lump);
    std::vector<PakMember> members = sampleArchiveMembers();
    for (int i = 0; i < 6; ++i) {
        // The room starts with one texture on all its faces; the returned reference changes the
        // builder's own face, so these edits must come before b.build().
        BuilderFace& face = b.face(room, kWalls[i].side);
        face.texture = wallTexture(i);
        // Gives byte offset 0 or 4096, the start of one of the two runs in the lump.
        face.lightofs = kWalls[i].lightRun * kRunBytes;
        members.emplace_back("textures/" + wallTexture(i) + ".wal",
                             buildWal(wallTexture(i), 64, 32, std::string(64 * 32, char(kWalls[i].paletteIndex))));
    }
    members.emplace_back("maps/bake.bsp", b.build());
    TempDir dir;
    writeFile(dir.file("bake.pak"), buildPak(members));

    // Each round has its own job and output folder, so the second cannot pass on the first one's
    // bake.glb.
    for (const bool textures : {true, false}) {
        SCOPED_TRACE(textures ? "with textures" : "without textures");
        ConversionJob job;
        ScriptedUserInterface ui;
        const std::string out = dir.file(textures ? "textured" : "plain");
        setUpPackJob(job, dir.file("bake.pak"), out + "/bake.wrl");
        job.doGlbBaked = 1; // the glTF file with this alone
        job.doTextures = textures;
        ASSERT_TRUE(prepareConversion(job, ui, "maps/bake.bsp"));
        runPipeline(job, standardStages(), ui);
        ASSERT_TRUE(job.succeeded) << job.log.bytes();
        EXPECT_EQ(job.log.errorCount(), 0) << job.log.bytes();
        EXPECT_TRUE(std::filesystem::exists(out + "/bake.glb"));

        Rgb expected[6];
        for (int i = 0; i < 6; ++i) {
            RgbImage texture;
            if (textures)
                ASSERT_TRUE(textureRgb(job, wallTexture(i), texture));
            // Light scales the texture as a fraction of 255: a texture channel of 200 under light
            // 120 gives 200 * 120 / 255 = 94.1, so 94. Without textures the light itself is
            // expected, as on a white wall. The first pixel stands for the whole texture, which
            // has one colour.
            const Rgb& light = kLight[kWalls[i].lightRun];
            for (int c = 0; c < 3; ++c)
                expected[i][c] = textures ? int(std::lround(texture.rgb[c] * light[c] / 255.0)) : light[c];
        }

        // The document is built again from the finished job, and the checks below run on this
        // copy; of bake.glb only the existence is tested.
        const GltfDocument doc = buildGltfDocument(job);
        ASSERT_GE(doc.nodes.at(0).mesh, 0);
        int checked[6] = {};
        for (const GltfPrimitive& p : doc.meshes[doc.nodes[0].mesh].primitives) {
            const GltfMaterial& m = doc.materials.at(p.material);
            // One material per baked page: its texture on TEXCOORD_0, no light slot.
            ASSERT_EQ(m.name.rfind("baked light", 0), 0u) << m.name;
            EXPECT_EQ(m.occlusionTexture, -1);
            EXPECT_TRUE(p.texCoords1.empty());
            ASSERT_EQ(p.texCoords0.size(), 2 * p.vertexCount());
            ASSERT_GE(m.baseTexture, 0);
            // Two steps lead to the page: the material names a texture, and the texture names an
            // image.
            const GltfImage& image = doc.images.at(doc.textures.at(m.baseTexture).image);
            std::int32_t w = 0, h = 0;
            std::vector<std::uint8_t> rgb;
            ASSERT_TRUE(decodePng(image.png, w, h, rgb));
            ASSERT_EQ(w, h);
            EXPECT_LE(w, 2048);
            // Takes the one texel that contains the point, without filtering. A coordinate of
            // exactly 1 would fall one past the end, so on a page 2048 wide the clamp turns 2048
            // into 2047.
            auto texelAt = [&](double u, double v) {
                const auto x = std::clamp(static_cast<std::int32_t>(std::floor(u * w)), 0, w - 1);
                const auto y = std::clamp(static_cast<std::int32_t>(std::floor(v * h)), 0, h - 1);
                const std::uint8_t* t = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
                return Rgb{t[0], t[1], t[2]};
            };
            // Finds the wall by its inward normal, which no two walls of the room share; -1 means
            // the vertex lies on none of them.
            auto wallOf = [&](std::uint32_t vertex) {
                for (int i = 0; i < 6; ++i)
                    if (std::fabs(p.normals[3 * vertex] - kWalls[i].normal[0]) < 1e-6
                        && std::fabs(p.normals[3 * vertex + 1] - kWalls[i].normal[1]) < 1e-6
                        && std::fabs(p.normals[3 * vertex + 2] - kWalls[i].normal[2]) < 1e-6)
                        return i;
                return -1;
            };
            for (std::size_t t = 0; t + 2 < p.indices.size(); t += 3) {
                const std::uint32_t* corner = &p.indices[t];
                // A triangle lies on one flat wall, so its first corner decides for all three.
                const int wall = wallOf(corner[0]);
                ASSERT_GE(wall, 0);
                double cu = 0, cv = 0;
                for (int k = 0; k < 3; ++k) {
                    const double u = p.texCoords0[2 * corner[k]], v = p.texCoords0[2 * corner[k] + 1];
                    // Compared without tolerance: a corner that lands on a neighbour's texel or on
                    // unfilled page space fails.
                    EXPECT_EQ(texelAt(u, v), expected[wall]) << "wall " << wall << " corner " << corner[k];
                    cu += u / 3;
                    cv += v / 3;
                }
                // The average of the corners' coordinates lies inside the triangle, so this
                // catches a face whose corners are right but whose inside is not.
                EXPECT_EQ(texelAt(cu, cv), expected[wall]) << "wall " << wall << " triangle " << t / 3;
                ++checked[wall];
            }
        }
        // Without this, a wall missing from the mesh would pass, as the loops above look only at
        // triangles that exist.
        for (int i = 0; i < 6; ++i)
            EXPECT_GT(checked[i], 0) << "wall " << i;
    }
}
