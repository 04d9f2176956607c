#include "model/VisibilityClustering.h"

#include "base/ErrorText.h"
#include "input/InputFile.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "support/BspBuilder.h"
#include "support/LoadedMap.h"

#include <gtest/gtest.h>

namespace brushlight {
namespace {

using test::BspBuilder;
using test::loadMap;

// Rows of '0' and '1' for n clusters where each sees itself and its neighbours.
std::vector<std::string> neighbourRows(int n)
{
    std::vector<std::string> rows(n, std::string(n, '0'));
    for (int i = 0; i < n; ++i)
        for (int k = std::max(0, i - 1); k <= std::min(n - 1, i + 1); ++k)
            rows[i][k] = '1';
    return rows;
}

void expectSymmetric(const MapModel& map)
{
    for (std::int32_t i = 0; i < map.clusterCount; ++i)
        for (std::int32_t k = 0; k < map.clusterCount; ++k)
            ASSERT_EQ(map.clusterVisible(i, k), map.clusterVisible(k, i)) << i << ", " << k;
}

std::vector<LogEntry> entries(const ConversionJob& job) { return job.log.entries(); }

TEST(VisibilityClustering, TwoHundredLeavesGiveTheClusterLimitOrOneMergeLess)
{
    BspBuilder b;
    for (int i = 0; i < 200; ++i) {
        const float x = 128.f * i;
        b.cluster(b.brush({x, 0, 0}, {x + 64, 64, 64}, "e1u1/wall"), static_cast<std::int16_t>(i));
    }
    b.visibility(neighbourRows(200));
    const std::string bytes = b.build();
    for (const auto& [limit, expected] : {std::pair{32, 32}, std::pair{500, 199}}) {
        auto map = loadMap(bytes);
        ConversionJob job;
        job.doVisibility = 1;
        job.clusters = limit;
        job.doBackground = 0;
        clusterVisibility(*map, job);
        EXPECT_EQ(map->clusterCount, expected) << limit;
        EXPECT_EQ(map->clusterRoots.count(), expected);
        EXPECT_EQ(map->skyClusters.count(), (expected + 7) / 8);
        EXPECT_EQ(map->visibleFaceTotal, 1200);
        expectSymmetric(*map);
        // Every face lies in a cluster, each cluster holds a run of neighbouring brushes.
        for (std::int32_t f = 0; f < map->faces.count(); ++f) {
            EXPECT_GE(map->faces[f].lightofs, 0);
            EXPECT_LT(map->faces[f].lightofs, expected);
            if (f > 0) {
                EXPECT_GE(map->faces[f].lightofs, map->faces[f - 1].lightofs);
            }
        }
        EXPECT_EQ(job.doVisibility, 1);
        ASSERT_EQ(entries(job).size(), 1u);
        EXPECT_EQ(entries(job)[0].text.rfind("Visibility optimized successfully.\nThere are " + std::to_string(expected)
                                                 + " clusters generated. Average visibility is ",
                                             0),
                  0u);
    }
}

TEST(VisibilityClustering, SiblingLeavesOfOneClusterCollapse)
{
    // The tree is a chain: (A, (B, (C, (D, outside)))). C and D share cluster 2,
    // so their node is one leaf record: three leaves, two inner records, and the
    // one merge always made leaves two clusters.
    BspBuilder b;
    const int clusters[] = {0, 1, 2, 2};
    std::vector<BspBuilder::Piece> pieces;
    for (int i = 0; i < 4; ++i) {
        const float x = 128.f * i;
        pieces.push_back(b.brush({x, 0, 0}, {x + 64, 64, 64}, "e1u1/wall"));
        b.cluster(pieces.back(), static_cast<std::int16_t>(clusters[i]));
    }
    b.visibility(neighbourRows(3));
    auto map = loadMap(b.build());
    ConversionJob job;
    job.doVisibility = 1;
    job.clusters = 500;
    clusterVisibility(*map, job);
    EXPECT_EQ(map->clusterCount, 2);
    // B merged with the collapsed C and D under node 1.
    EXPECT_EQ(map->clusterRoots[0], -2);
    EXPECT_EQ(map->clusterRoots[1], 1);
    for (std::int32_t f = 0; f < 24; ++f)
        EXPECT_EQ(map->faces[f].lightofs, f < 6 ? 0 : 1) << f;
}

// A (cluster 0) sees the sky-only brush S (cluster 1); B and C (clusters 2
// and 3) see each other. S's leaf counts no faces and drops out of the tree,
// so B and C are the only pair that can merge. S's faces carry skyFlags.
std::string skyFixture(std::int32_t skyFlags = kSurfSky)
{
    BspBuilder b;
    b.cluster(b.brush({0, 0, 0}, {64, 64, 64}, "e1u1/wall"), 0);
    b.cluster(b.brush({0, 128, 0}, {64, 192, 64}, "sky", skyFlags), 1);
    b.cluster(b.brush({128, 0, 0}, {192, 64, 64}, "e1u1/wall"), 2);
    b.cluster(b.brush({256, 0, 0}, {320, 64, 64}, "e1u1/wall"), 3);
    b.visibility({"1100", "1100", "0011", "0011"});
    return b.build();
}

// Many compilers flag sky faces no-draw as well: they are sky all the same.
TEST(VisibilityClustering, SkyOnlyLeavesMakeSkyClustersAndTheStatistics)
{
    for (const std::int32_t skyFlags : {kSurfSky, kSurfSky | kSurfNoDraw}) {
        SCOPED_TRACE(skyFlags);
        auto map = loadMap(skyFixture(skyFlags));
        ConversionJob job;
        job.doVisibility = 1;
        job.doBackground = 1;
        clusterVisibility(*map, job);
        ASSERT_EQ(map->clusterCount, 2);
        EXPECT_EQ(map->visibleFaceTotal, 18); // the sky brush counts nothing
        EXPECT_EQ(map->skyClusters[0], 0x1);   // A sees the sky, B and C do not
        EXPECT_TRUE(map->clusterVisible(0, 0));
        EXPECT_FALSE(map->clusterVisible(0, 1));
        EXPECT_TRUE(map->clusterVisible(1, 1));
        EXPECT_EQ(map->clusterRoots[0], -2); // A's leaf
        EXPECT_EQ(map->clusterRoots[1], 2);  // the node over B and C
        for (std::int32_t f = 0; f < 6; ++f)
            EXPECT_EQ(map->faces[f].lightofs, 0);
        for (std::int32_t f = 6; f < 12; ++f) // the sky brush's leaf lies in no output cluster
            EXPECT_EQ(map->faces[f].lightofs, -1);
        for (std::int32_t f = 12; f < 24; ++f)
            EXPECT_EQ(map->faces[f].lightofs, 1);
        // Average 2 of 4 bits; integral (6 x 4096 / 18 + 12 x 12288 / 18) x 1000 /
        // (4096 + 12288) = 583; sky 1 of 2 clusters.
        ASSERT_EQ(entries(job).size(), 1u);
        EXPECT_EQ(entries(job)[0].text,
                  "Visibility optimized successfully.\nThere are 2 clusters generated. Average visibility is 50.0% "
                  "(average percent of clusters, visible from the given one).\nIntegral visibility is 58.3% (average "
                  "percent of faces, visible from the scene volume). Sky visibility is 50.0%.");
        EXPECT_EQ(job.doBackground, 1);
    }
}

TEST(VisibilityClustering, ZeroSkyVisibilityDropsTheBackground)
{
    for (const std::uint8_t background : {0, 1}) {
        auto map = loadMap(skyFixture(kSurfNoDraw));
        ConversionJob job;
        job.doVisibility = 1;
        job.doBackground = background;
        clusterVisibility(*map, job);
        EXPECT_EQ(map->skyClusters[0], 0);
        const auto log = entries(job);
        ASSERT_EQ(log.size(), background ? 2u : 1u);
        EXPECT_NE(log[0].text.find("Sky visibility is 0.0%."), std::string::npos);
        if (background) {
            EXPECT_EQ(log[1].text, "Sky won't import because of zero visibility.");
        }
        EXPECT_EQ(job.doBackground, 0);
    }
}

TEST(VisibilityClustering, NoVisibilityData)
{
    BspBuilder b;
    b.room({0, 0, 0}, {256, 256, 128}, "e1u1/wall");
    auto map = loadMap(b.build());
    ConversionJob job;
    job.doVisibility = 1;
    clusterVisibility(*map, job);
    ASSERT_EQ(entries(job).size(), 1u);
    EXPECT_EQ(entries(job)[0].type, 'e');
    EXPECT_EQ(entries(job)[0].text, "Can't optimize visibility - there is no such information in the map.");
    EXPECT_EQ(job.doVisibility, 0);
    EXPECT_TRUE(map->clusterRoots.empty());
}

TEST(VisibilityClustering, StrayBitsPastTheLastClusterAreIgnored)
{
    // A file may set the unused high bits of a row's last byte; they name no
    // cluster and must neither count faces nor reach the output matrix.
    auto clean = loadMap(skyFixture());
    auto stray = loadMap(skyFixture());
    for (std::int32_t i = 0; i < stray->clusterCount; ++i)
        stray->pvsRow(i)[0] |= 0xF0;
    ConversionJob jobs[2];
    for (ConversionJob& job : jobs)
        job.doVisibility = 1;
    clusterVisibility(*clean, jobs[0]);
    clusterVisibility(*stray, jobs[1]);
    ASSERT_EQ(stray->clusterCount, clean->clusterCount);
    EXPECT_EQ(std::vector<std::uint8_t>(stray->pvs.begin(), stray->pvs.end()),
              std::vector<std::uint8_t>(clean->pvs.begin(), clean->pvs.end()));
    EXPECT_EQ(std::vector<std::int32_t>(stray->clusterRoots.begin(), stray->clusterRoots.end()),
              std::vector<std::int32_t>(clean->clusterRoots.begin(), clean->clusterRoots.end()));
    EXPECT_EQ(std::string(jobs[1].log.bytes()), std::string(jobs[0].log.bytes()));
}

TEST(VisibilityClustering, AMatrixTooLargeForATableIsOutOfMemory)
{
    // 2^18 leaves of alternating clusters under a balanced tree, with no limit
    // on the clusters: the output matrix would need 262143 rows of 32768 bytes.
    auto map = loadMap(skyFixture());
    const BspLeaf drawable = map->leafs[1]; // A's leaf
    const std::int32_t nodes = (1 << 18) - 1;
    map->leafs.resize(nodes + 1);
    for (std::int32_t i = 0; i <= nodes; ++i) {
        map->leafs[i] = drawable;
        map->leafs[i].cluster = i % 2 ? 2 : 0;
    }
    map->nodes.resize(nodes);
    for (std::int32_t i = 0; i < nodes; ++i)
        for (int side = 0; side < 2; ++side) {
            const std::int32_t child = 2 * i + 1 + side;
            map->nodes[i].children[side] = child < nodes ? child : -(child - nodes + 1);
        }
    map->models[0].headnode = 0;
    ConversionJob job;
    job.doVisibility = 1;
    job.clusters = INT32_MAX;
    try {
        clusterVisibility(*map, job);
        FAIL() << "no error";
    } catch (const ErrorText& e) {
        EXPECT_STREQ(e.what(), "Out of memory");
    }
}

TEST(VisibilityClustering, ACyclicTreeIsAnIllegalMap)
{
    std::string bytes = skyFixture();
    // Node 1's second child points back at node 0.
    test::putI32(bytes, test::recordOffset(bytes, kLumpNodes, kNodeRecordSize, 1) + 8, 0);
    auto map = loadMap(bytes);
    ConversionJob job;
    job.doVisibility = 1;
    try {
        clusterVisibility(*map, job);
        FAIL() << "no error";
    } catch (const ErrorText& e) {
        EXPECT_STREQ(e.what(), "Illegal BSP file 'maps/test.bsp'\nnodes lump");
    }
}

TEST(VisibilityClustering, MulDivAndVolumes)
{
    EXPECT_EQ(md(10, 3, 4), 8);  // 7.5 rounds up
    EXPECT_EQ(md(-10, 3, 4), -8); // and away from zero below it
    EXPECT_EQ(md(7, 1000, 3), 2333);
    EXPECT_EQ(md(1LL << 40, 1LL << 40, 1LL << 40), 1LL << 40); // wide intermediate
    auto map = loadMap(skyFixture());
    EXPECT_EQ(boxVolume(*map, -2), 16 * 16 * 16); // A's leaf: 0 .. 64 on every axis
    EXPECT_EQ(unionVolume(*map, -4, -5), 48 * 16 * 16);
}

TEST(VisibilityClustering, RealMapsGiveSymmetricClusters)
{
    const auto paths = test::realMapPaths(BRUSHLIGHT_SHARED_DIR);
    if (paths.empty())
        GTEST_SKIP() << "no real maps";
    for (const std::string& path : paths) {
        DiskFile file(path);
        MapModel map(file, kBspMaskFull);
        ConversionJob job;
        job.doVisibility = 1;
        job.doBackground = 0;
        clusterVisibility(map, job);
        EXPECT_GT(map.clusterCount, 0) << path;
        EXPECT_LE(map.clusterCount, 32) << path;
        expectSymmetric(map);
        ASSERT_EQ(entries(job).size(), 1u) << path << ": " << job.log.bytes();
        EXPECT_EQ(entries(job)[0].text.rfind("Visibility optimized successfully.", 0), 0u) << path;
    }
}

} // namespace
} // namespace brushlight
