/*
 * Checks the BSP loader against maps built in memory, real maps from disk and an archive, and
 * deliberately damaged bytes. Most tests build a byte string, pass it through load or loadError
 * with a mask that selects the lumps to read, and then inspect the resulting BspFile or the exact
 * error text. expectInvariants is the shared yardstick: it recomputes counts from the raw lump
 * lengths and walks the cross references between tables. The visibility tests cover row decoding
 * and the dropping of one-sided pairs. The last group drives the list of free edge ranges, first
 * with hand-worked cases and then side by side with a plain model of its rules.
 */
#include "input/BspFile.h"

#include "base/ErrorText.h"
#include "input/InputFile.h"
#include "input/MemoryFile.h"
#include "input/PakArchive.h"
#include "input/PakMemberFile.h"
#include "support/BspBuilder.h"
#include "support/PakBuilder.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <functional>

namespace brushlight {
namespace {

using test::BspBuilder;

// The MemoryFile is gone when this returns, so the tests rely on a BspFile that takes all it needs
// during construction and keeps no use of its input. The default name is the one quoted by
// kNotValid and kIllegal, so the three must change together.
std::unique_ptr<BspFile> load(const std::string& bytes, std::uint32_t mask = kBspMaskFull,
                              const std::string& name = "maps/test.bsp")
{
    MemoryFile file(name, bytes);
    return std::make_unique<BspFile>(file, mask);
}

// Turns the outcome into one string, so a test can compare success and failure in the same way.
// Only ErrorText is caught; an exception of another type escapes and fails the test.
std::string loadError(const std::string& bytes, std::uint32_t mask = kBspMaskFull)
{
    try {
        load(bytes, mask);
    } catch (const ErrorText& e) {
        return e.text();
    }
    return "(loaded)";
}

// A tree index is a node when it is zero or more and a leaf when negative, with leaf number
// -(index + 1). So -1 is leaf 0 and -3 is leaf 2; the shift by one is needed because zero already
// means node 0.
bool inTree(std::int32_t index, const BspFile& bsp)
{
    return index >= 0 ? index < bsp.nodes.count() : -(std::int64_t(index) + 1) < bsp.leafs.count();
}

// Everything a loaded file promises: counts from the lump lengths, every index
// followed by later stages in range, a symmetric visibility matrix.
void expectInvariants(const BspFile& bsp, const std::string& bytes, std::uint32_t mask)
{
    // A lump whose bit is clear in the mask must have left its table empty. The integer division
    // drops a partial record at the end, which TrailingPartialRecordIsNotCounted checks on its
    // own.
    auto expected = [&](int lump, int recordSize) {
        return (mask >> lump & 1) ? test::lumpLength(bytes, lump) / recordSize : 0;
    };
    EXPECT_EQ(bsp.models.count(), expected(kLumpModels, kModelRecordSize));
    EXPECT_EQ(bsp.faces.count(), expected(kLumpFaces, kFaceRecordSize));
    EXPECT_EQ(bsp.vertexes.count(), expected(kLumpVertexes, kVertexRecordSize));
    EXPECT_EQ(bsp.edges.count(), expected(kLumpEdges, kEdgeRecordSize));
    EXPECT_EQ(bsp.surfedges.count(), expected(kLumpSurfedges, kSurfedgeRecordSize));
    EXPECT_EQ(bsp.texinfo.count(), expected(kLumpTexinfo, kTexinfoRecordSize));
    EXPECT_EQ(bsp.nodes.count(), expected(kLumpNodes, kNodeRecordSize));
    EXPECT_EQ(bsp.leafs.count(), expected(kLumpLeafs, kLeafRecordSize));
    EXPECT_EQ(bsp.leaffaces.count(), expected(kLumpLeaffaces, kLeaffaceRecordSize));
    EXPECT_EQ(bsp.entityText.count(), expected(kLumpEntities, 1));
    EXPECT_TRUE(bsp.freeEdgeRanges.empty());

    // A surfedge carries a sign as well as an edge number, so both bounds are strict: with 10
    // edges the range is -9 to 9. Tables that were not loaded are empty, and the loops over them
    // do nothing.
    for (std::int32_t s : bsp.surfedges)
        ASSERT_TRUE(s > -bsp.edges.count() && s < bsp.edges.count());
    for (const BspEdge& e : bsp.edges)
        ASSERT_TRUE(e.v[0] < bsp.vertexes.count() && e.v[1] < bsp.vertexes.count());
    // Faces can be loaded without the tables they point into. The indexes then still hold what the
    // file said while the target count is 0, so each range check is made only if the target lump
    // is in the mask.
    for (const BspFace& f : bsp.faces) {
        if (mask >> kLumpSurfedges & 1) {
            ASSERT_TRUE(f.firstedge >= 0 && f.numedges >= 0 && f.firstedge + f.numedges <= bsp.surfedges.count());
        }
        if (mask >> kLumpTexinfo & 1) {
            ASSERT_TRUE(f.texinfo >= 0 && f.texinfo < bsp.texinfo.count());
        }
    }
    for (const BspModel& m : bsp.models) {
        if (mask >> kLumpFaces & 1) {
            ASSERT_TRUE(m.firstface >= 0 && m.numfaces >= 0 && m.firstface + m.numfaces <= bsp.faces.count());
        }
        // kBspMaskGeometry loads models but no nodes, so headnode can be judged only when the node
        // lump was asked for.
        if (mask >> kLumpNodes & 1) {
            ASSERT_TRUE(inTree(m.headnode, bsp));
        }
    }
    for (const BspNode& n : bsp.nodes)
        ASSERT_TRUE(inTree(n.children[0], bsp) && inTree(n.children[1], bsp));
    for (const BspLeaf& l : bsp.leafs) {
        ASSERT_LE(l.firstleafface + l.numleaffaces, bsp.leaffaces.count());
        // Without visibility data there are no clusters to compare with, and a leaf may still
        // carry a cluster number. Only the upper bound is tested here.
        if (bsp.clusterCount > 0) {
            ASSERT_LT(l.cluster, bsp.clusterCount);
        }
    }
    for (std::uint16_t f : bsp.leaffaces)
        ASSERT_LT(f, bsp.faces.count());
    // Searching exactly the size of the array proves that a terminator lies inside it, so the name
    // can be used as a C string.
    for (const BspTexinfo& t : bsp.texinfo)
        ASSERT_NE(std::memchr(t.texture, 0, sizeof t.texture), nullptr);

    // The matrix is stored as one row of pvsRowSize bytes per cluster. With no clusters both sides
    // are 0 and the loops below are skipped.
    ASSERT_EQ(bsp.pvs.count(), bsp.clusterCount * bsp.pvsRowSize());
    for (std::int32_t i = 0; i < bsp.clusterCount; ++i)
        for (std::int32_t k = 0; k < bsp.clusterCount; ++k)
            ASSERT_EQ(bsp.clusterVisible(i, k), bsp.clusterVisible(k, i)) << i << " " << k;
}

const std::uint32_t kMasks[] = {kBspMaskFull, kBspMaskGeometry, kBspMaskEntities};

TEST(BspFileRealMaps, EveryMapLoadsWithEveryMaskFromDiskAndFromAnArchive)
{
    // The maps are optional test data, so an empty list skips the test instead of failing it.
    const auto paths = test::realMapPaths(BRUSHLIGHT_SHARED_DIR);
    if (paths.empty())
        GTEST_SKIP() << "no real maps";
    std::vector<test::PakMember> members;
    for (const std::string& path : paths) {
        const std::string bytes = test::readFile(path);
        // Archive members are named by the part after the last slash. If a path has no slash,
        // rfind gives npos, adding 1 wraps it to 0, and the whole path is kept.
        const std::string member = "maps/" + path.substr(path.rfind('/') + 1);
        members.push_back({member, bytes});
        for (std::uint32_t mask : kMasks) {
            SCOPED_TRACE(path + " mask " + std::to_string(mask));
            DiskFile file(path);
            BspFile bsp(file, mask);
            expectInvariants(bsp, bytes, mask);
            // Of the three masks only the full one brings in visibility, so clusters must appear
            // with it and be absent with the other two. This also requires each real map to
            // contain visibility data.
            EXPECT_EQ(bsp.clusterCount > 0, mask == kBspMaskFull);
            EXPECT_GT(bsp.entityText.count(), 0);
        }
    }
    test::TempDir dir;
    test::writeFile(dir.file("maps.pak"), test::buildPak(members));
    PakArchive archive(dir.file("maps.pak"));
    // The bytes kept from the first pass serve as the reference again, so reading through the
    // archive has to give the same counts as reading the file directly.
    for (const auto& [member, bytes] : members)
        for (std::uint32_t mask : kMasks) {
            SCOPED_TRACE(member + " mask " + std::to_string(mask));
            PakMemberFile file(archive, member);
            BspFile bsp(file, mask);
            expectInvariants(bsp, bytes, mask);
        }
}

// A small map with every kind of record: a world room, a pillar, a door and
// two clusters.
std::string smallMap()
{
    BspBuilder b;
    b.entities(R"({"classname" "worldspawn" "message" "Test"})");
    auto hall = b.room({-256, -256, 0}, {256, 256, 128}, "e1u1/floor1_3");
    auto side = b.room({256, -64, 0}, {512, 64, 96}, "e1u1/wall2");
    b.brush({-16, -16, 0}, {16, 16, 128}, "e1u1/pillar");
    // Cluster numbers 0 and 1 match the two visibility rows below. The malformed case that sets a
    // leaf's cluster to 2 depends on there being exactly two.
    b.cluster(hall, 0).cluster(side, 1);
    b.submodel({b.brush({248, -32, 0}, {264, 32, 96}, "e1u1/door1")});
    b.visibility({"11", "11"});
    return b.build();
}

TEST(BspFile, BuiltMapLoadsWithEveryMask)
{
    const std::string bytes = smallMap();
    for (std::uint32_t mask : kMasks) {
        SCOPED_TRACE(mask);
        auto bsp = load(bytes, mask);
        expectInvariants(*bsp, bytes, mask);
    }
    auto bsp = load(bytes);
    EXPECT_EQ(bsp->models.count(), 2);
    // Two rooms, the pillar and the door are four boxes of six sides each, which gives 24. The
    // malformed cases use 23 as the last face record, so changing the geometry means changing them
    // too.
    EXPECT_EQ(bsp->faces.count(), 24);
    EXPECT_EQ(bsp->clusterCount, 2);
    EXPECT_STREQ(bsp->entityText.data(), R"({"classname" "worldspawn" "message" "Test"})");
    ASSERT_NE(bsp->mapTitle(), nullptr);
    EXPECT_STREQ(bsp->mapTitle(), "Test");
    EXPECT_EQ(bsp->entities().count(), 1);
    EXPECT_EQ(bsp->countEntities("worldspawn"), 1);
}

TEST(BspFile, EntityTextIsParsedAtTheEndOfLoading)
{
    BspBuilder b;
    b.entities(R"({"classname" "worldspawn"} {"classname" "info_player_start" "origin" "1 2 3"})");
    auto bsp = load(b.build(), kBspMaskEntities);
    ASSERT_EQ(bsp->entities().count(), 2);
    // No entity here has a message key, so the title is a null pointer; smallMap has one on its
    // worldspawn and yields its text.
    EXPECT_EQ(bsp->mapTitle(), nullptr);
    ASSERT_NE(bsp->findEntityByPrefix("info_player"), nullptr);
    EXPECT_STREQ(bsp->findEntity("info_player_start")->value("origin"), "1 2 3");

    // The second brace opens before the first entity is closed. The parser's own message comes out
    // of the load unchanged, without the file name that the lump errors carry.
    b.entities(R"({"classname" "worldspawn" {)");
    EXPECT_EQ(loadError(b.build(), kBspMaskEntities), "Parsing entities error: } not found");
    b.entities("");
    b.rawLump(kLumpEntities, "");
    EXPECT_TRUE(load(b.build())->entities().empty());
}

TEST(BspFile, EntitiesMaskLoadsNothingElse)
{
    auto bsp = load(smallMap(), kBspMaskEntities);
    EXPECT_GT(bsp->entityText.count(), 0);
    // Counts cannot be negative, so a sum of 0 proves that each of these tables is empty.
    EXPECT_EQ(bsp->models.count() + bsp->faces.count() + bsp->vertexes.count() + bsp->edges.count()
                  + bsp->surfedges.count() + bsp->texinfo.count() + bsp->nodes.count() + bsp->leafs.count()
                  + bsp->leaffaces.count() + bsp->clusterCount + bsp->pvs.count(),
              0);
}

TEST(BspFile, NoVisibilityDataGivesNoClusters)
{
    BspBuilder b;
    b.room({0, 0, 0}, {64, 64, 64}, "e1u1/wall2");
    auto bsp = load(b.build());
    EXPECT_EQ(bsp->clusterCount, 0);
    EXPECT_TRUE(bsp->pvs.empty());
}

TEST(BspFile, TrailingPartialRecordIsNotCounted)
{
    std::string bytes = smallMap();
    // A face record takes 20 bytes, so 45 bytes hold two whole records and 5 left over. Loading
    // the face lump alone keeps the checks against surfedges and texinfo out of the way.
    test::setLump(bytes, kLumpFaces, test::lumpOffset(bytes, kLumpFaces), 45);
    EXPECT_EQ(load(bytes, 1u << kLumpFaces)->faces.count(), 2);
}

TEST(BspFile, TextureNameFillingAllBytesIsTerminated)
{
    BspBuilder b;
    // The name has 32 characters and leaves no room for a terminator in the record. After loading,
    // the last one has given way to it, so 31 remain.
    b.polygon({{0, 0, 0}, {0, 64, 0}, {64, 64, 0}}, std::string(32, 'x'));
    auto bsp = load(b.build());
    ASSERT_EQ(bsp->texinfo.count(), 1);
    EXPECT_EQ(std::string(bsp->texinfo[0].texture), std::string(31, 'x'));
}

TEST(BspFile, RecordFieldsAreDecoded)
{
    BspBuilder b;
    auto p = b.polygon({{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {64, 0, 0}}, "e1u1/floor1_3", kSurfSky);
    // The builder's face is altered after it is added and before build. The values 7 and 0.5 are
    // unlike the other values checked below, so a field read from the wrong place would show.
    b.face(p).value = 7;
    b.face(p).s[3] = 0.5f;
    auto bsp = load(b.build());
    ASSERT_EQ(bsp->faces.count(), 1);
    const BspFace& f = bsp->faces[0];
    EXPECT_EQ(f.numedges, 4);
    EXPECT_EQ(f.lightofs, -1);
    EXPECT_EQ(f.styles[0], 0);
    EXPECT_EQ(f.styles[1], 255);
    const BspTexinfo& t = bsp->texinfo[f.texinfo];
    EXPECT_EQ(t.flags, kSurfSky);
    EXPECT_EQ(t.value, 7);
    EXPECT_EQ(t.vecs[0][0], 1.f);
    EXPECT_EQ(t.vecs[0][3], 0.5f);
    EXPECT_EQ(t.vecs[1][1], -1.f);
    EXPECT_STREQ(t.texture, "e1u1/floor1_3");
    EXPECT_EQ(t.nexttexinfo, -1);
    // Follows the chain from face to surfedge to edge to vertex by hand, ending at the third
    // corner given to polygon. Using the surfedge directly as an index and taking v[0] works only
    // while it is not negative.
    EXPECT_EQ(bsp->vertexes[bsp->edges[bsp->surfedges[f.firstedge + 2]].v[0]], (Vec3{64, 64, 0}));
    EXPECT_EQ(bsp->models[0].maxs[1], 64.f);
    EXPECT_EQ(bsp->models[0].numfaces, 1);
}

// Builds a map with N clusters whose rows are given.
std::unique_ptr<BspFile> visibilityMap(std::vector<std::string> rows)
{
    BspBuilder b;
    b.room({0, 0, 0}, {64, 64, 64}, "e1u1/wall2");
    // Character k of row i is '1' when cluster i claims to see cluster k, so each string must be
    // as long as the number of rows.
    b.visibility(std::move(rows));
    return load(b.build());
}

TEST(BspFileVisibility, OneSidedVisibilityIsDropped)
{
    // A pair survives only when both rows claim it. 1 and 9 name each other and stay; 3 names 5
    // without an answer, so the bit is cleared and neither direction is visible.
    auto bsp = visibilityMap({
        "1000000000",
        "0100000001",
        "0010000000",
        "0001010000", // 3 sees 5 ...
        "0000100000",
        "0000010000", // ... but 5 does not see 3
        "1000001000", // 6 sees 0, 0 does not see 6
        "0000000111",
        "0000000111",
        "0100000110",
    });
    ASSERT_EQ(bsp->clusterCount, 10);
    // Ten clusters need ten bits, which round up to two bytes.
    EXPECT_EQ(bsp->pvsRowSize(), 2);
    EXPECT_FALSE(bsp->clusterVisible(3, 5));
    EXPECT_FALSE(bsp->clusterVisible(5, 3));
    EXPECT_FALSE(bsp->clusterVisible(6, 0));
    EXPECT_TRUE(bsp->clusterVisible(1, 9));
    EXPECT_TRUE(bsp->clusterVisible(9, 1));
    EXPECT_TRUE(bsp->clusterVisible(7, 8));
    EXPECT_TRUE(bsp->clusterVisible(3, 3));
    EXPECT_FALSE(bsp->clusterVisible(9, 9)); // the diagonal stays as read
}

// Builds the string byte by byte because the data contains zeros; a string made from a C literal
// would end at the first of them.
std::string byteString(std::initializer_list<int> bytes)
{
    std::string s;
    for (int v : bytes)
        s.push_back(static_cast<char>(v));
    return s;
}

TEST(BspFileVisibility, RowsDecompressZeroRuns)
{
    // 16 clusters (rows of 2 bytes), each seeing only itself, written in
    // unusual ways: a zero run cut at the row's end (row 0), a zero count that
    // emits nothing (row 1), a zero whose count byte would lie past the lump
    // (row 2), and a row that starts on that last zero (row 3, so it sees nothing).
    const int n = 16;
    // The lump starts with a 4-byte count followed by two 4-byte offsets per cluster, so the row
    // data begins at 4 + 8 * 16 = 132. Offsets are counted from the start of the lump.
    const int base = 4 + 8 * n;
    std::vector<std::int32_t> offsets(n);
    std::string data;
    for (int i = 0; i < n; ++i) {
        // Rows 2 and 3 have to sit at the very end of the lump, so they are left out here and
        // added after the loop.
        if (i == 2 || i == 3)
            continue;
        std::vector<std::uint8_t> row(2, 0);
        // Cluster k is bit k % 8 of byte k / 8, lowest bit first. Row 9, for example, is the bytes
        // 0x00 0x02.
        row[i / 8] = static_cast<std::uint8_t>(1u << (i % 8));
        std::string encoded = test::compressVisibilityRow(row);
        // A zero byte is followed by the length of its run. Here 0x01 fills the first byte and the
        // run of 5 has only one byte left to fill; writing all five would spill into the next row.
        if (i == 0)
            encoded = byteString({0x01, 0, 5});
        // The leading pair is a run of length 0 and must add nothing. Then 0x02 is cluster 1's own
        // bit and a run of one completes the row.
        if (i == 1)
            encoded = byteString({0, 0, 0x02, 0, 1});
        offsets[i] = base + std::int32_t(data.size());
        data += encoded;
    }
    offsets[2] = base + std::int32_t(data.size());
    data += byteString({0x04, 0});
    // Points at the final zero byte, which row 2 also uses as its second byte. The run has no
    // count to read, so row 3 must come out empty without reading beyond the lump.
    offsets[3] = base + std::int32_t(data.size()) - 1;
    std::string lump = test::le32(n);
    for (std::int32_t offset : offsets)
        lump += test::le32(offset) + test::le32(offset);
    lump += data;

    BspBuilder b;
    b.room({0, 0, 0}, {64, 64, 64}, "e1u1/wall2");
    b.rawLump(kLumpVisibility, lump);
    auto bsp = load(b.build());
    ASSERT_EQ(bsp->clusterCount, n);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(bsp->clusterVisible(i, k), i == k && i != 3) << i << " " << k;
}

TEST(BspFileVisibility, EncodedRowsRoundTrip)
{
    // 20 clusters give rows of 3 bytes; long zero stretches and full rows.
    std::vector<std::string> rows(20, std::string(20, '0'));
    for (int i = 0; i < 20; ++i)
        rows[i][i] = '1';
    // Adds the other diagonal. The pattern is symmetric, since k = 19 - i also means i = 19 - k,
    // so no bit is lost when one-sided pairs are dropped. Row 0, for instance, has bits 0 and 19,
    // which is 0x01 0x00 0x08.
    for (int i = 0; i < 20; ++i)
        rows[i][19 - i] = '1';
    auto bsp = visibilityMap(rows);
    ASSERT_EQ(bsp->pvsRowSize(), 3);
    for (int i = 0; i < 20; ++i)
        for (int k = 0; k < 20; ++k)
            EXPECT_EQ(bsp->clusterVisible(i, k), k == i || k == 19 - i) << i << " " << k;
}

// One way to spoil a good map: damage edits the bytes in place, and message is the whole text the
// load must then give under mask. A narrower mask shows that the fault is found even when fewer
// lumps are read.
struct Malformed {
    const char* what;
    std::function<void(std::string&)> damage;
    std::string message;
    std::uint32_t mask = kBspMaskFull;
};

// The first text is for a file rejected by its header, the second for one whose header is accepted
// but whose lumps or records are wrong.
constexpr const char* kNotValid = "File 'maps/test.bsp' is not a valid BSP file";
constexpr const char* kIllegal = "Illegal BSP file 'maps/test.bsp'";

// The message with where the fault lies on its second line.
std::string illegalAt(const char* where) { return std::string(kIllegal) + "\n" + where; }

// field is a byte offset inside the record. Any width other than 4 writes 16 bits, so value is cut
// to that size. Visibility has no fixed records, so callers pass record size 1 and record 0 to
// make field an offset into the lump.
void putField(std::string& bytes, int lump, int recordSize, int record, int field, std::int32_t value, int width = 4)
{
    const std::size_t at = test::recordOffset(bytes, lump, recordSize, record) + field;
    if (width == 4)
        test::putI32(bytes, at, value);
    else
        test::putI16(bytes, at, static_cast<std::int16_t>(value));
}

std::int32_t countOf(const std::string& bytes, int lump, int recordSize)
{
    return test::lumpLength(bytes, lump) / recordSize;
}

TEST(BspFile, MalformedFilesGiveTheReadersMessage)
{
    // Most values sit just outside the limit. The header is 160 bytes, so 159 is one short. A node
    // child of -leafs - 1 decodes to leaf number leafs, one past the last. The door model has six
    // faces, so 7 runs over the end. In the visibility lump, offset 4 belongs to cluster 0 and
    // offset 12 to cluster 1.
    const Malformed cases[] = {
        {"truncated header", [](std::string& b) { b.resize(159); }, kNotValid},
        {"empty file", [](std::string& b) { b.clear(); }, kNotValid},
        {"wrong magic", [](std::string& b) { b[3] = 'Q'; }, kNotValid},
        {"version 37", [](std::string& b) { test::putI32(b, 4, 37); }, kNotValid},
        {"lump past the end",
         [](std::string& b) { test::setLump(b, kLumpFaces, test::lumpOffset(b, kLumpFaces), int(b.size())); },
         illegalAt("faces lump")},
        {"lump starting past the end", [](std::string& b) { test::setLump(b, kLumpEdges, int(b.size()) + 4, 4); },
         illegalAt("edges lump")},
        {"negative offset", [](std::string& b) { test::setLump(b, kLumpModels, -48, 48); }, illegalAt("models lump")},
        {"negative length", [](std::string& b) { test::setLump(b, kLumpVertexes, 160, -12); }, illegalAt("vertexes lump")},
        {"entity lump past the end",
         [](std::string& b) { test::setLump(b, kLumpEntities, test::lumpOffset(b, kLumpEntities), 0x7FFFFFFF); },
         illegalAt("entities lump"), kBspMaskEntities},
        {"surfedge past the edges",
         [](std::string& b) { putField(b, kLumpSurfedges, 4, 5, 0, countOf(b, kLumpEdges, 4)); }, illegalAt("surfedges lump, record 5")},
        {"negative surfedge past the edges",
         [](std::string& b) { putField(b, kLumpSurfedges, 4, 5, 0, -countOf(b, kLumpEdges, 4)); }, illegalAt("surfedges lump, record 5")},
        {"surfedge of the lowest integer", [](std::string& b) { putField(b, kLumpSurfedges, 4, 0, 0, INT32_MIN); },
         illegalAt("surfedges lump, record 0")},
        {"edge vertex past the vertexes",
         [](std::string& b) { putField(b, kLumpEdges, 4, 3, 2, countOf(b, kLumpVertexes, 12), 2); }, illegalAt("edges lump, record 3")},
        {"face edges past the surfedges",
         [](std::string& b) {
             // For a face with four edges, starting at count - 3 makes the end count + 1, one more
             // than there are.
             putField(b, kLumpFaces, 20, 23, 4, countOf(b, kLumpSurfedges, 4) - 3);
         },
         illegalAt("faces lump, record 23"), kBspMaskGeometry},
        {"negative face firstedge", [](std::string& b) { putField(b, kLumpFaces, 20, 0, 4, -1); }, illegalAt("faces lump, record 0")},
        {"negative face numedges", [](std::string& b) { putField(b, kLumpFaces, 20, 0, 8, -1, 2); }, illegalAt("faces lump, record 0")},
        {"face texinfo past the texinfo",
         [](std::string& b) { putField(b, kLumpFaces, 20, 2, 10, countOf(b, kLumpTexinfo, 76), 2); }, illegalAt("faces lump, record 2")},
        {"negative face texinfo", [](std::string& b) { putField(b, kLumpFaces, 20, 2, 10, -1, 2); }, illegalAt("faces lump, record 2")},
        {"model faces past the faces", [](std::string& b) { putField(b, kLumpModels, 48, 1, 44, 7); }, illegalAt("models lump, record 1"),
         kBspMaskGeometry},
        {"negative model firstface", [](std::string& b) { putField(b, kLumpModels, 48, 0, 40, -1); }, illegalAt("models lump, record 0")},
        {"model headnode past the nodes",
         [](std::string& b) { putField(b, kLumpModels, 48, 1, 36, countOf(b, kLumpNodes, 28)); }, illegalAt("models lump, record 1")},
        {"node child past the nodes",
         [](std::string& b) { putField(b, kLumpNodes, 28, 0, 8, countOf(b, kLumpNodes, 28)); }, illegalAt("nodes lump, record 0")},
        {"node child past the leafs",
         [](std::string& b) { putField(b, kLumpNodes, 28, 1, 4, -countOf(b, kLumpLeafs, 28) - 1); }, illegalAt("nodes lump, record 1")},
        {"leaf faces past the leaffaces",
         [](std::string& b) { putField(b, kLumpLeafs, 28, 3, 22, 0x7000, 2); }, illegalAt("leafs lump, record 3")},
        {"leafface past the faces",
         [](std::string& b) { putField(b, kLumpLeaffaces, 2, 4, 0, countOf(b, kLumpFaces, 20), 2); }, illegalAt("leaffaces lump, record 4")},
        {"leaf cluster past the clusters", [](std::string& b) { putField(b, kLumpLeafs, 28, 1, 4, 2, 2); },
         illegalAt("leafs lump, record 1")},
        {"visibility shorter than its cluster count",
         [](std::string& b) { putField(b, kLumpVisibility, 1, 0, 0, 1000); }, illegalAt("visibility lump")},
        {"negative cluster count", [](std::string& b) { putField(b, kLumpVisibility, 1, 0, 0, -1); }, illegalAt("visibility lump")},
        {"visibility offset past the lump",
         [](std::string& b) { putField(b, kLumpVisibility, 1, 0, 12, test::lumpLength(b, kLumpVisibility)); },
         illegalAt("visibility lump, record 1")},
        {"negative visibility offset", [](std::string& b) { putField(b, kLumpVisibility, 1, 0, 4, -1); },
         illegalAt("visibility lump, record 0")},
        {"visibility lump too short for its count",
         [](std::string& b) { test::setLump(b, kLumpVisibility, test::lumpOffset(b, kLumpVisibility), 3); },
         illegalAt("visibility lump")},
    };
    const std::string good = smallMap();
    // If the undamaged map did not load, the cases below would prove nothing, so the test stops
    // here.
    ASSERT_EQ(loadError(good), "(loaded)");
    for (const Malformed& c : cases) {
        // Each case works on a fresh copy, so the damage of one cannot reach the next.
        std::string bytes = good;
        c.damage(bytes);
        EXPECT_EQ(loadError(bytes, c.mask), c.message) << c.what;
    }
}

TEST(BspFile, ChecksApplyOnlyToLoadedLumps)
{
    std::string bytes = smallMap();
    putField(bytes, kLumpNodes, 28, 0, 8, 1000);                  // nodes: not loaded without visibility
    putField(bytes, kLumpVisibility, 1, 0, 4, 100000);            // nor is visibility
    putField(bytes, kLumpFaces, 20, 2, 10, 500, 2);              // texinfo: loaded, so
    EXPECT_EQ(loadError(bytes, kBspMaskGeometry), illegalAt("faces lump, record 2"));
    // Texinfo 0 is valid again, which leaves only the damage in lumps that the geometry mask does
    // not load.
    putField(bytes, kLumpFaces, 20, 2, 10, 0, 2);
    EXPECT_EQ(loadError(bytes, kBspMaskGeometry), "(loaded)");
    EXPECT_EQ(loadError(bytes, kBspMaskEntities), "(loaded)");
    // Nodes and visibility are both still broken, so this also fixes which one is reported: the
    // node fault.
    EXPECT_EQ(loadError(bytes, kBspMaskFull), illegalAt("nodes lump, record 0"));
}

TEST(BspFile, MessagesQuoteTheFilesName)
{
    std::string bytes = smallMap();
    // 200 bytes keep the whole 160-byte header but cut off the lumps behind it, so the failure is
    // an illegal file and not an invalid one.
    bytes.resize(200);
    try {
        load(bytes, kBspMaskFull, "maps/base1.bsp");
        FAIL();
    } catch (const ErrorText& e) {
        // Only the first line is compared, so the test does not depend on which lump is found
        // missing first.
        EXPECT_EQ(e.text().substr(0, e.text().find('\n')), "Illegal BSP file 'maps/base1.bsp'");
    }
}

// Gives each test a freshly loaded map whose free list is empty. The tests hand in made-up ranges,
// which need not correspond to edges of that map.
class FreeEdgeRanges : public ::testing::Test {
protected:
    // Replaces bsp entirely, which is why the long test can call it again to start each run with
    // an empty list and the initial threshold.
    void SetUp() override
    {
        BspBuilder b;
        b.room({0, 0, 0}, {64, 64, 64}, "e1u1/wall2");
        bsp = load(b.build());
    }
    // Copies the ranges in list order, so a comparison checks their order as well as their
    // contents.
    std::vector<std::pair<int, int>> ranges() const
    {
        std::vector<std::pair<int, int>> out;
        for (const EdgeRange& r : bsp->freeEdgeRanges)
            out.emplace_back(r.start, r.length);
        return out;
    }
    std::unique_ptr<BspFile> bsp;
};

TEST_F(FreeEdgeRanges, TakeIsFirstFit)
{
    EXPECT_EQ(bsp->freeEdgeThreshold, 16);
    // With nothing free the answer is -1, and the caller has to get its edges elsewhere.
    EXPECT_EQ(bsp->takeFreeEdges(3), -1);
    bsp->giveBackFreeEdges(10, 2);
    bsp->giveBackFreeEdges(20, 5);
    bsp->giveBackFreeEdges(40, 8);
    // The range at 10 is too short, so the first that fits is the one at 20. Taking 4 of its 5
    // edges from the front leaves one at 24, in the same place in the list.
    EXPECT_EQ(bsp->takeFreeEdges(4), 20);
    EXPECT_EQ(ranges(), (std::vector<std::pair<int, int>>{{10, 2}, {24, 1}, {40, 8}}));
    EXPECT_EQ(bsp->takeFreeEdges(2), 10); // used up exactly: removed
    EXPECT_EQ(ranges(), (std::vector<std::pair<int, int>>{{24, 1}, {40, 8}}));
    EXPECT_EQ(bsp->takeFreeEdges(9), -1);
    EXPECT_EQ(bsp->takeFreeEdges(8), 40);
    EXPECT_EQ(ranges(), (std::vector<std::pair<int, int>>{{24, 1}}));
}

TEST_F(FreeEdgeRanges, GiveBackCompactsAtTheThreshold)
{
    // 16 ranges, in reverse order, every other pair touching.
    for (int i = 15; i >= 0; --i)
        bsp->giveBackFreeEdges(i * 10, i % 2 == 0 ? 10 : 3);
    // The length is tested before a range is added. The sixteenth call found only 15 and therefore
    // did not compact, so all 16 are still separate.
    EXPECT_EQ(bsp->freeEdgeRanges.count(), 16);
    bsp->giveBackFreeEdges(500, 5); // the count had reached 16: compact
    // An even i covers ten edges and so touches the next start, while an odd i covers three and
    // leaves a gap of seven. Sorted, 0 to 9 joins 10 to 12 as one range of 13, and eight such
    // pairs remain.
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < 16; i += 2)
        expected.emplace_back(i * 10, 13);
    expected.emplace_back(500, 5);
    EXPECT_EQ(ranges(), expected);
    // Eight joined pairs and the new range make nine, and the next compaction waits until the list
    // has grown by 16 more.
    EXPECT_EQ(bsp->freeEdgeThreshold, 9 + 16);
}

TEST_F(FreeEdgeRanges, CompactMergesChains)
{
    bsp->giveBackFreeEdges(30, 10);
    bsp->giveBackFreeEdges(0, 10);
    bsp->giveBackFreeEdges(10, 20);
    bsp->giveBackFreeEdges(45, 5);
    bsp->compactFreeEdges();
    // Sorted by start, 0, 10 and 30 follow on from each other without gaps and become one range of
    // 40. The range at 45 stays apart because 40 to 44 are not free. Two ranges left put the
    // threshold at 2 + 16 = 18.
    EXPECT_EQ(ranges(), (std::vector<std::pair<int, int>>{{0, 40}, {45, 5}}));
    EXPECT_EQ(bsp->freeEdgeThreshold, 18);
}

// Long runs of takes and give-backs as the face merge makes them (stretches of
// a table handed out and back, so they never overlap), against the rules
// spelled out plainly: first fit in list order, and at the threshold a sort by
// start, touching ranges joined. With many stretches handed out at once, the
// list grows to many blocks of ranges, whose bounds a take skips by.
TEST_F(FreeEdgeRanges, LongRunsFollowFirstFitAndCompaction)
{
    using Range = std::pair<int, int>;
    // Settings for one random sequence; the fixed seed makes a failure repeatable, with the same
    // step number.
    struct Run {
        unsigned seed;
        std::size_t handedOut; // stretches out before give-backs begin
    };
    // The 12000 setting spends at least that many of the 20000 steps only taking, so give-backs
    // start late and with a very large choice of stretches.
    for (const Run run : {Run{3u, 40}, Run{7u, 40}, Run{11u, 40}, Run{5u, 1500}, Run{13u, 12000}}) {
        const unsigned seed = run.seed;
        SetUp();
        std::mt19937 random(seed);
        std::vector<Range> model, used; // free ranges; stretches handed out
        // end is the top of the imagined edge table. It grows only when no free range fits, so
        // each stretch is either new or cut from a free one.
        int end = 0, threshold = 16;
        // The reference for takeFreeEdges: scans from the front, cuts from the start of the first
        // range that is long enough, and drops the range once it is empty.
        auto take = [&](int n) {
            for (std::size_t i = 0; i < model.size(); ++i)
                if (model[i].second >= n) {
                    const int start = model[i].first;
                    model[i].first += n;
                    model[i].second -= n;
                    if (model[i].second == 0)
                        model.erase(model.begin() + std::ptrdiff_t(i));
                    return start;
                }
            return -1;
        };
        auto giveBack = [&](int start, int length) {
            // Has to be read before the append, as the threshold applies to the list without the
            // new range. Testing afterwards would compact one call too early.
            const bool full = int(model.size()) >= threshold;
            model.emplace_back(start, length);
            if (!full)
                return;
            std::stable_sort(model.begin(), model.end(),
                             [](const Range& a, const Range& b) { return a.first < b.first; });
            std::vector<Range> joined;
            // Works only on sorted input: a range can then touch just the one joined last, so a
            // single pass merges whole chains.
            for (const Range& r : model)
                if (!joined.empty() && joined.back().first + joined.back().second == r.first)
                    joined.back().second += r.second;
                else
                    joined.push_back(r);
            model = joined;
            threshold = int(model.size()) + 16;
        };
        for (int step = 0; step < 20000; ++step) {
            const int n = 3 + int(random() % 12);
            // Below the target every step is a take; from there on a coin toss decides. The number
            // of stretches handed out therefore stays near the target or drifts above it.
            if (used.size() < run.handedOut || random() % 2 == 0) {
                int start = take(n);
                ASSERT_EQ(bsp->takeFreeEdges(n), start) << step;
                // Nothing fitted, so the stretch comes from the end of the table, and it enters
                // the free list only when it is given back.
                if (start < 0) {
                    start = end;
                    end += n;
                }
                used.emplace_back(start, n);
            } else {
                const std::size_t k = random() % used.size();
                Range r = used[k];
                used.erase(used.begin() + std::ptrdiff_t(k));
                giveBack(r.first, r.second);
                bsp->giveBackFreeEdges(r.first, r.second);
            }
            // Comparing the full list after every step makes a difference show at the step that
            // caused it, before later operations can hide it.
            ASSERT_EQ(ranges(), model) << step;
            ASSERT_EQ(bsp->freeEdgeThreshold, threshold) << step;
            // The bound a take checks first never falls below a range's length.
            for (const Range& r : model)
                ASSERT_LE(r.second, bsp->freeEdgeLongest) << step;
        }
    }
}

} // namespace
} // namespace brushlight
