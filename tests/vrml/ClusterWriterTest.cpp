/*
 * Checks the VRML text written for visibility clusters at three levels. The first test sets the
 * cluster data by hand and compares the output of the single writer functions with a full expected
 * text. The second builds a small map, runs clusterVisibility and then writeWorldWithEntities, and
 * counts the pieces that must appear. The last takes real maps through the same steps, with face
 * merging as a further option, and looks at the log and the parser's verdict. The map has to be
 * clustered before it is written, because the writer works from the clusters stored in it.
 */
#include "vrml/ClusterWriter.h"

#include "convert/StandardStages.h"
#include "input/MemoryFile.h"
#include "job/ConversionJob.h"
#include "model/FaceOptimizer.h"
#include "model/MapModel.h"
#include "model/VisibilityClustering.h"
#include "support/BspBuilder.h"
#include "support/ExternalTools.h"
#include "support/LoadedMap.h"
#include "support/TempFiles.h"
#include "support/WorldText.h"
#include "vrml/VrmlWriter.h"
#include "vrml/WorldWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace brushlight {
namespace {

using test::BspBuilder;
using test::occurrences;
using test::withoutLayout;

// The declaration as collapseProtos cuts it down; its text is checked by the
// PROTO tests.
const char* const kClusterProto = "PROTO Cluster\n";

TEST(ClusterWriter, ThreeClustersWithTheSky)
{
    // Three output clusters: 0 and 1 see each other, 2 only itself; 1 sees the
    // sky. Cluster 1's root is node 0, given the box (0, 0, 0) .. (64, 128, 32).
    BspBuilder b;
    // The brushes stand 128 units apart along x. The third spans x 256 to 320, and its centre 288
    // times 0.05 gives the -14.4 expected as the last coordinate of cluster 2's centre.
    for (int i = 0; i < 3; ++i)
        b.brush({128.f * i, 0, 0}, {128.f * i + 64, 64, 64}, "e1u1/wall");
    MemoryFile file("maps/test.bsp", b.build());
    MapModel map(file, kBspMaskFull);
    Table<std::uint8_t> matrix;
    matrix.resize(3);
    // Each row is one byte with a bit per cluster seen: 0x3 is clusters 0 and 1, 0x4 is cluster 2.
    matrix[0] = 0x3, matrix[1] = 0x3, matrix[2] = 0x4;
    map.replaceVisibility(std::move(matrix), 3);
    // Bit 1 stands for cluster 1. Its sky entry is written as index 3, the first number after the
    // clusters 0 to 2.
    map.skyClusters.append(0x2);
    // A negative root is a leaf, stored as -1 minus its number, so -2 is leaf 1 and -4 is leaf 3.
    // Zero is a node, which is why cluster 1 takes its box from node 0.
    for (std::int32_t root : {-2, 0, -4})
        map.clusterRoots.append(root);
    BspNode& node = map.nodes[0];
    for (int a = 0; a < 3; ++a)
        node.mins[a] = 0;
    node.maxs[0] = 64, node.maxs[1] = 128, node.maxs[2] = 32;

    test::TempDir dir;
    const std::string path = dir.file("clusters.wrl");
    {
        VrmlWriter writer(path, false);
        writer.scale = 0.05f;
        writer.centre = {0, 0, 0};
        writer.backgroundId = 7;
        // Cluster 1 is written with and without the sky: the last argument adds the 3 to its list.
        // Cluster 2 also gets true but has no bit in skyClusters, so its list stays [2].
        writeClusterFields(writer, map, 1, true);
        writeClusterFields(writer, map, 1, false);
        writeClusterFields(writer, map, 2, true);
        writer.defName(writer.newNodeId());
        writeBackgroundSwitch(writer);
        // The next node number is one higher, so the Script becomes L21 and must name itself with
        // the same number in its self field.
        writer.lastNodeId = 20;
        writeClustersScript(writer, {11, 12, 13, 14});
        // Asking twice must still give a single declaration in the file.
        writer.requireProto(writeClusterProto);
        writer.requireProto(writeClusterProto);
        writer.finish();
    }
    // Map (x, y, z) is written as (-y, z, -x) times the scale: the box centre (32, 64, 16) becomes
    // -3.2 0.8 -1.6. In doVis, j moves along val only on a match, so the list must ascend. With
    // [0, 1, 3] and four entries, 0, 1 and 3 get the choice 0 (shown) and 2 gets -1 (hidden).
    // Starting old at -2, which is neither, makes the first event reach all entries.
    const std::string expected = std::string("center -3.2 0.8 -1.6\nsize 6.4 1.6 3.2\nvisibility [0, 1, 3]\n")
                                 + "center -3.2 0.8 -1.6\nsize 6.4 1.6 3.2\nvisibility [0, 1]\n"
                                 + "center -1.6 1.6 -14.4\nsize 3.2 3.2 3.2\nvisibility [2]\n"
                                 + "DEF L1 Script {\n"
                                   "directOutput TRUE\n"
                                   "field SFNode backgr USE L7\n"
                                   "eventIn SFInt32 doChoice\n"
                                   "eventOut MFInt32 onTouch\n"
                                   "url \"javascript:\n"
                                   "function doChoice (val) {\n"
                                   "backgr.set_bind = val == 0;\n"
                                   "}\"\n"
                                   "}\n"
                                   "DEF L21 Script {\n"
                                   "directOutput TRUE\n"
                                   "field MFNode clusters [\n"
                                   "USE L11\n"
                                   "USE L12\n"
                                   "USE L13\n"
                                   "USE L14\n"
                                   "]\n"
                                   "field SFNode self USE L21\n"
                                   "field MFInt32 old []\n"
                                   "eventIn MFInt32 doVis\n"
                                   "eventOut SFInt32 choice\n"
                                   "url \"javascript:\n"
                                   "function initialize () {\n"
                                   "for (i = 0; i < clusters.length; i++) {\n"
                                   "Browser.addRoute(clusters[i], 'onTouch', self, 'doVis');\n"
                                   "old[i] = -2;\n"
                                   "}\n"
                                   "}\n"
                                   "function doVis (val) {\n"
                                   "for (i = 0, j = 0; i < clusters.length; i++) {\n"
                                   "vis = -1;\n"
                                   "if (i == val[j])\n"
                                   "\t++vis, ++j;\n"
                                   "if (vis != old[i])\n"
                                   "\tclusters[i].doChoice = old[i] = vis;\n"
                                   "}\n"
                                   "}\"\n"
                                   "}\n"
                                 + kClusterProto;
    // The layout's indentation hides the script's own tabs: compare without
    // both, then look for the two tabbed lines one tab deeper than their block.
    const std::string raw = test::readFile(path);
    EXPECT_EQ(test::collapseProtos(withoutLayout(raw)), withoutLayout(expected));
    EXPECT_NE(raw.find("if (i == val[j])\r\n\t\t\t\t++vis, ++j;\r\n"), std::string::npos);
    EXPECT_NE(raw.find("if (vis != old[i])\r\n\t\t\t\tclusters[i].doChoice = old[i] = vis;\r\n"), std::string::npos);
}

// Four brushes in four clusters, the last two seeing each other, under a sky
// whose face carries skyFlags.
std::string clusteredRooms(std::int32_t skyFlags = kSurfSky)
{
    BspBuilder b;
    b.entities("{\n\"classname\" \"worldspawn\"\n\"sky\" \"unit1_\"\n}\n");
    b.cluster(b.room({0, 0, 0}, {256, 256, 128}, "e1u1/wall"), 0);
    b.face(0, test::kMaxZ).flags = skyFlags;
    b.cluster(b.room({512, 0, 0}, {768, 256, 128}, "e1u1/floor"), 1);
    b.cluster(b.room({1024, 0, 0}, {1280, 256, 128}, "e1u1/wall"), 2);
    b.cluster(b.room({1536, 0, 0}, {1792, 256, 128}, "e1u1/wall"), 3);
    // Clusters 2 and 3 have equal rows and are expected to merge, which takes the four rooms down
    // to three output clusters.
    b.visibility({"1100", "1100", "0011", "0011"});
    return b.build();
}

// Clusters start shown. A sky face flagged no-draw as well (as many compilers
// flag it) keeps the Background and the clusters' sky entries.
TEST(ClusterWriter, WorldInClusters)
{
    test::TempDir dir;
    struct Case {
        bool compress;
        std::int32_t skyFlags;
    };
    // The flags vary only in uncompressed runs; the compressed run repeats the plain sky case.
    for (const Case c : {Case{false, kSurfSky}, Case{false, kSurfSky | kSurfNoDraw}, Case{true, kSurfSky}}) {
        SCOPED_TRACE(c.skyFlags);
        const bool compress = c.compress;
        ConversionJob job;
        MemoryFile file("maps/rooms.bsp", clusteredRooms(c.skyFlags));
        job.map = std::make_unique<MapModel>(file, kBspMaskFull);
        job.textures.reset(job.map->textureNames);
        job.doTextures = 0;
        job.doVisibility = 1;
        job.doBackground = 1;
        job.doCompress = compress;
        job.outputFileName = dir.file(compress ? "rooms.wrz" : "rooms.wrl");
        clusterVisibility(*job.map, job);
        // The counts below rest on three clusters and a background, so the test stops here if
        // either is not so.
        ASSERT_EQ(job.map->clusterCount, 3);
        ASSERT_EQ(job.doBackground, 1);
        writeWorldWithEntities(job);

        const std::string text = test::worldText(job.outputFileName, compress);
        EXPECT_EQ(occurrences(text, "PROTO Cluster ["), 1u);
        EXPECT_EQ(occurrences(text, "Cluster {"), 3u);
        EXPECT_EQ(occurrences(text, "backgr.set_bind"), 1u);
        if (!compress) {
            // The Background is L1; the clusters L2 to L4 with their Shapes, the switch and the Script follow.
            EXPECT_NE(text.find("DEF L1 Background {"), std::string::npos);
            EXPECT_NE(text.find(" Script {\ndirectOutput TRUE\nfield SFNode backgr USE L1\n"), std::string::npos);
            // Two of the five are in the background's Script (the eventIn and the function), one
            // is the assignment in the clusters' Script, and two are in the PROTO.
            EXPECT_EQ(occurrences(text, "doChoice"), 5u) << "set nowhere but in the PROTO and the scripts";
            // The first two clusters see each other and the sky; the merged third sees itself.
            EXPECT_EQ(occurrences(text, "visibility [0, 1, 3]\n"), 2u);
            EXPECT_EQ(occurrences(text, "visibility [2]\n"), 1u);
            const std::size_t script = text.find("field MFNode clusters [\n");
            ASSERT_NE(script, std::string::npos);
            const std::string listStart = "field MFNode clusters [\nUSE L2\n";
            // The list must follow the cluster numbers, because the script compares positions in
            // it with the visibility indices. L2 is cluster 0, and the switch comes fourth, at
            // index 3, where the sky entry points.
            EXPECT_EQ(text.compare(script, listStart.size(), listStart), 0);
            EXPECT_EQ(occurrences(text.substr(script, text.find("]", script) - script), "USE L"), 4u);
        }
        EXPECT_EQ(test::vrmlParserErrors(job.outputFileName), "") << job.outputFileName;
    }
}

TEST(ClusterWriter, RealMapsConvertWithClustersAndMergedFaces)
{
    const auto paths = test::realMapPaths(BRUSHLIGHT_SHARED_DIR);
    // Without real maps the test counts as skipped, not failed.
    if (paths.empty())
        GTEST_SKIP() << "no real maps";
    test::TempDir dir;
    struct Options {
        std::uint8_t doOptfaces, doVisibility;
    };
    // Three option pairs, each plain and compressed, make six conversions per map. The pair with
    // both options off is left out.
    for (const std::string& path : paths)
        for (const Options o : {Options{1, 0}, Options{0, 1}, Options{1, 1}})
            for (const bool compress : {false, true}) {
                const std::string what = path + (o.doOptfaces ? " optimised" : "") + (o.doVisibility ? " clustered" : "")
                                         + (compress ? " compressed" : "");
                ConversionJob job;
                test::loadWithTextures(job, path, kBspMaskFull);
                job.doBackground = 1;
                job.doOptfaces = o.doOptfaces;
                job.doVisibility = o.doVisibility;
                job.doCompress = compress;
                // The name depends on the map and the compression alone, so the next option pair
                // writes to the same path. Each file has to be checked before the loop goes on.
                job.outputFileName = dir.file(std::filesystem::path(path).stem().string() + (compress ? ".wrz" : ".wrl"));
                // Both steps change the loaded map in place and must be done before writing. When
                // both are on, clustering runs first and the faces are merged afterwards.
                if (job.doVisibility)
                    clusterVisibility(*job.map, job);
                if (job.doOptfaces)
                    optimizeFaces(*job.map, job);
                writeWorldWithEntities(job);

                // The messages are searched for in the log's raw bytes, where a carriage return
                // and the letter i stand before the text. They show that the chosen step ran to
                // its end, which a valid output file alone would not.
                const std::string log(job.log.bytes());
                if (o.doOptfaces) {
                    EXPECT_NE(log.find("\riFace count reduced from "), std::string::npos) << what;
                }
                if (o.doVisibility) {
                    EXPECT_NE(log.find("\riVisibility optimized successfully.\nThere are "), std::string::npos) << what;
                }
                EXPECT_EQ(job.log.errorCount(), 0) << what;
                EXPECT_EQ(test::vrmlParserErrors(job.outputFileName), "") << what;
            }
}

} // namespace
} // namespace brushlight
