/*
 * Follows the light styles of a map from their brightness patterns, through the layers kept beside
 * the lightmap pages, to the nodes and PNG files of an X3D world. The maps come from styledMap,
 * which also returns the raw light bytes, so packed texels can be compared with their source.
 * layeredLightStyles picks the styles that get a layer, and its result must exist before a
 * LightTable is built or read with it. The last tests run a whole conversion in a temporary
 * directory and search the text it writes.
 */
#include "light/LightStage.h"
#include "light/LightStyles.h"
#include "light/LightTable.h"
#include "light/Lightmaps.h"
#include "light/PngImage.h"

#include "convert/ConversionPreparation.h"
#include "convert/StandardStages.h"
#include "input/PakArchive.h"
#include "job/ConversionJob.h"
#include "job/Pipeline.h"
#include "model/MapModel.h"
#include "support/BspBuilder.h"
#include "support/LoadedMap.h"
#include "support/LitFaces.h"
#include "support/PakBuilder.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <thread>

using namespace brushlight;
using namespace brushlight::test;

namespace {

// The entities of the styled map: a switchable light (style 33) that a
// timer fires, one (34) that nothing fires, one (35) without a name.
constexpr const char* kStyledEntities = R"({"classname" "worldspawn"}
{"classname" "light" "targetname" "lamp" "style" "33"}
{"classname" "light" "targetname" "idle" "style" "34"}
{"classname" "light" "style" "35" "spawnflags" "1"}
{"classname" "func_timer" "spawnflags" "1" "wait" "2" "target" "lamp"})";

// Faces of 3 x 3 samples with these style slots, one block each per slot, in
// file order; every byte of the lump differs from its neighbours.
struct StyledMap {
    // `bsp` is the complete map file, `lump` the light bytes inside it, and `offsets` holds the
    // start of each face's first block in `lump`.
    std::string bsp;
    std::string lump;
    std::vector<std::int32_t> offsets;
};

StyledMap styledMap(const std::vector<std::array<std::uint8_t, 4>>& faceStyles)
{
    BspBuilder b;
    b.entities(kStyledEntities);
    std::int32_t offset = 0;
    StyledMap out;
    for (std::size_t f = 0; f < faceStyles.size(); ++f) {
        // Faces are 32 units wide and start 64 apart, so they don't touch. With a light sample
        // every 16 units, 32 units give 32 / 16 + 1 = 3 samples a side.
        const float x = 64.0f * static_cast<float>(f);
        BuilderFace& face = b.face(floorQuad(b, x, 0, x + 32, 32));
        std::copy(faceStyles[f].begin(), faceStyles[f].end(), face.styles);
        face.lightofs = offset;
        out.offsets.push_back(offset);
        // A slot of 255 ends the list, so {0, 33, 5, 255} has three slots and {0, 255, 255, 255}
        // one.
        int slots = 0;
        while (slots < 4 && faceStyles[f][slots] != 255)
            ++slots;
        // One block is 3 x 3 samples of 3 colour bytes, 27 in all; a face with three slots moves
        // the next face's offset on by 81.
        offset += 27 * slots;
    }
    // Made after the loop because `offset` has by then grown to the total size of all blocks.
    out.lump = countingLight(offset);
    b.lighting(out.lump);
    out.bsp = b.build();
    return out;
}

// Reads one texel of a square image stored row by row, 3 bytes a texel. There is no range check: x
// and y must lie within `size`.
std::array<std::uint8_t, 3> texelOf(const std::vector<std::uint8_t>& rgb, std::int32_t size, std::int32_t x, std::int32_t y)
{
    const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * size + x) * 3;
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(LightStyles, PatternsAreTheGamesTenLettersASecond)
{
    const std::vector<std::string> patterns = {
        "mmnmmommommnonmmonqnmmo",
        "abcdefghijklmnopqrstuvwxyzyxwvutsrqponmlkjihgfedcba",
        "mmmmmaaaaammmmmaaaaaabcdefgabcdefg",
        "mamamamamama",
        "jklmnopqrstuvwxyzyxwvutsrqponmlkj",
        "nmonqnmomnmomomno",
        "mmmaaaabcdefgmmmmaaaammmaamm",
        "mmmaaammmaaammmabcdefaaaammmmabcdefmmmaaaa",
        "aaaaaaaazzzzzzzz",
        "mmamammmmammamamaaamammma",
        "abcdefghijklmnopqrrqponmlkjihgfedcba",
    };
    // Goes through all values a style byte can have, so a pattern given to a number outside 1 to
    // 11 is noticed too.
    for (int style = 0; style < 256; ++style) {
        SCOPED_TRACE("style " + std::to_string(style));
        const char* pattern = lightStylePattern(style);
        // Style 1 is the first entry of the list, hence the index style - 1.
        if (style >= 1 && style <= 11) {
            ASSERT_NE(pattern, nullptr);
            EXPECT_EQ(pattern, patterns[style - 1]);
        } else {
            EXPECT_EQ(pattern, nullptr); // steady (0, 12 to 31) or switched (32 to 63)
        }
    }
    EXPECT_EQ(kLightStyleRate, 10);
    // Levels grow by 1/12 a letter from 'a': 'g' is 6/12 = 0.5, 'm' is 12/12 = 1 and 'z' is 25/12.
    // A capital 'A' is outside that scale and counts as 1.
    EXPECT_EQ(lightStyleLetterLevel('a'), 0.0f);
    EXPECT_EQ(lightStyleLetterLevel('m'), 1.0f);
    EXPECT_FLOAT_EQ(lightStyleLetterLevel('z'), 25.0f / 12.0f);
    EXPECT_FLOAT_EQ(lightStyleLetterLevel('g'), 0.5f);
    EXPECT_EQ(lightStyleLetterLevel('A'), 1.0f);
}

TEST(LightStyles, LayeredStylesAreTheAnimatedOnesAndTheSwitchedOnesSomethingFires)
{
    // The only face is steady, so the result has to come from the style numbers and the entities,
    // not from the styles that faces use.
    auto map = loadMap(styledMap({{0, 255, 255, 255}}).bsp);
    const std::array<bool, 256> layered = layeredLightStyles(*map);
    for (int style = 0; style < 256; ++style) {
        SCOPED_TRACE("style " + std::to_string(style));
        // 33 is in because the timer targets "lamp"; 34 has a name that nothing targets, and 35
        // has no name to target.
        EXPECT_EQ(layered[style], (style >= 1 && style <= 11) || style == 33);
    }
}

TEST(LightTable, EachLayeredStyleHasALayerHoldingTheLumpsBlocks)
{
    // 0: a steady face; 1: style 0 and the animated 5; 2: style 0, the fired
    // switch 33 and 5 (only the first layered slot is a layer, 5 stays in the
    // page); 3: the fired switch alone; 4: a switch nothing fires (static);
    // 5: style 5 in two slots (both are its layer).
    const StyledMap styled = styledMap({{0, 255, 255, 255},
                                        {0, 5, 255, 255},
                                        {0, 33, 5, 255},
                                        {33, 255, 255, 255},
                                        {0, 34, 255, 255},
                                        {0, 5, 5, 255}});
    // Each table gets a map loaded for it alone, so nothing that one build leaves in its map can
    // reach the other.
    auto plainMap = loadMap(styled.bsp, kBspMaskFull | kBspMaskLighting);
    auto map = loadMap(styled.bsp, kBspMaskFull | kBspMaskLighting);
    MessageLog log;
    // Built without the array of layered styles, this table has no layers and serves as the
    // reference for the pages.
    const LightTable plain = LightTable::build(*plainMap, log);
    const std::array<bool, 256> layered = layeredLightStyles(*map);
    const LightTable table = LightTable::build(*map, log, 1.0f, &layered);
    EXPECT_EQ(log.errorCount(), 0);
    ASSERT_EQ(table.pages().size(), 1u);
    EXPECT_TRUE(plain.layers().empty());
    // The pages keep the static light exactly.
    EXPECT_EQ(table.pages()[0].rgb, plain.pages()[0].rgb);

    // -1 stands for a face without a layer. Face 2 has both 33 and 5 but belongs to 33, its first
    // layered slot.
    const std::int32_t expectedStyles[] = {-1, 5, 33, 33, -1, 5};
    for (std::int32_t f = 0; f < 6; ++f)
        EXPECT_EQ(table.placement(map->faces[f].lightmap).layerStyle, expectedStyles[f]) << "face " << f;
    // Two layers for four layered faces: those with the same style on the same page share one.
    // They are ordered by style, which the indices below rely on.
    ASSERT_EQ(table.layers().size(), 2u);
    EXPECT_EQ(table.layers()[0].style, 5);
    EXPECT_EQ(table.layers()[1].style, 33);
    // Takes a page and a style and gives the index in layers(), or -1 where the page has no such
    // layer.
    EXPECT_EQ(table.layerIndex(0, 33), 1);
    EXPECT_EQ(table.layerIndex(0, 34), -1);
    // The light of style 35 has spawnflags 1, which makes it start switched off, so its level in
    // the pages is 0; the lamp of style 33 starts lit.
    EXPECT_EQ(table.bakedLevel(33), 1.0f);
    EXPECT_EQ(table.bakedLevel(35), 0.0f);

    const std::int32_t size = table.pages()[0].size;
    // The block of face f's slot k at sample (i, j), or 0 when not counted.
    auto block = [&](std::int32_t f, int k, std::int32_t i, std::int32_t j) {
        // Face start, then slot, then sample row by row. For face 2, slot 1 and sample (2, 1) that
        // is 81 + 27 + (3 + 2) * 3 = 123.
        const std::size_t at = styled.offsets[f] + 27 * k + (j * 3 + i) * 3;
        // The lump is a string, and char may be signed: without the conversion, bytes above 127
        // could turn negative.
        return std::array<int, 3>{std::uint8_t(styled.lump[at]), std::uint8_t(styled.lump[at + 1]),
                                  std::uint8_t(styled.lump[at + 2])};
    };
    std::int64_t covered = 0;
    for (const LightLayer& layer : table.layers()) {
        SCOPED_TRACE("style " + std::to_string(layer.style));
        ASSERT_EQ(layer.rgb.size(), static_cast<std::size_t>(size) * size * 3);
        // Through its PNG file, as a viewer gets it.
        std::int32_t w = 0, h = 0;
        std::vector<std::uint8_t> rgb;
        ASSERT_TRUE(decodePng(encodePng(layer.rgb.data(), size, size), w, h, rgb));
        for (std::int32_t f = 0; f < 6; ++f) {
            const LightPlacement& place = table.placement(map->faces[f].lightmap);
            for (std::int32_t j = 0; j < 3; ++j)
                for (std::int32_t i = 0; i < 3; ++i) {
                    // Stays black for a face that belongs to another layer or to none, so light
                    // that strays into the wrong layer is caught as well.
                    std::array<int, 3> expected{0, 0, 0};
                    if (place.layerStyle == layer.style)
                        for (int k = 0; k < 4; ++k)
                            if (map->faces[f].styles[k] == layer.style)
                                for (int c = 0; c < 3; ++c)
                                    expected[c] = std::min(255, expected[c] + block(f, k, i, j)[c]);
                    const auto got = texelOf(rgb, size, place.x + i, place.y + j);
                    EXPECT_EQ((std::array<int, 3>{got[0], got[1], got[2]}), expected)
                        << "face " << f << " sample " << i << ", " << j;
                }
            if (place.layerStyle == layer.style) {
                // The 3 x 3 samples have a border one texel wide on every side, which makes 5 x 5
                // = 25.
                covered += 25; // with the border
                // The border repeats the nearest sample, so the texel diagonally outside the first
                // one has the same colour.
                EXPECT_EQ(texelOf(rgb, size, place.x - 1, place.y - 1), texelOf(rgb, size, place.x, place.y));
            }
        }
        // Nothing else of the layer is lit.
        std::int64_t lit = 0;
        for (std::int32_t y = 0; y < size; ++y)
            for (std::int32_t x = 0; x < size; ++x) {
                const auto t = texelOf(rgb, size, x, y);
                lit += (t[0] | t[1] | t[2]) != 0 ? 1 : 0;
            }
        // Each layer here belongs to two faces, 1 and 5 for style 5, 2 and 3 for style 33, so at
        // most 2 * 25 = 50 of its texels may be lit.
        EXPECT_LE(lit, covered);
        // The counter lives outside the loop and has to start from 0 for the next layer.
        covered = 0;
    }
}

// The packing in two halves, as a conversion does it: place() settles the
// pages, the places and the layers without texels (the VRML world is written
// meanwhile), then fill(), called by two worlds' threads at once, fills them
// once, exactly as pack() does.
TEST(LightTable, PlacingThenFillingFromTwoThreadsIsThePacking)
{
    const StyledMap styled = styledMap({{0, 255, 255, 255}, {0, 5, 255, 255}, {0, 33, 5, 255}, {33, 255, 255, 255}});
    auto packedMap = loadMap(styled.bsp, kBspMaskFull | kBspMaskLighting);
    auto map = loadMap(styled.bsp, kBspMaskFull | kBspMaskLighting);
    const std::array<bool, 256> layered = layeredLightStyles(*map);
    MessageLog log;
    // build() does the whole packing in one call and gives the result that the split steps have to
    // reproduce.
    const LightTable packed = LightTable::build(*packedMap, log, 1.0f, &layered);
    // read() comes first and leaves the lightmaps unplaced; place() and then fill() have to follow
    // in that order.
    LightTable table = LightTable::read(*map, log, 1.0f, &layered);
    ASSERT_EQ(log.errorCount(), 0) << log.bytes();
    table.place();
    // packed() is true as soon as the places are settled, although no texel exists yet; it does
    // not tell that fill() has run.
    EXPECT_TRUE(table.packed());
    EXPECT_DOUBLE_EQ(table.fillRatio(), packed.fillRatio());
    ASSERT_EQ(table.placements().size(), packed.placements().size());
    for (std::size_t l = 0; l < packed.placements().size(); ++l) {
        const LightPlacement& a = table.placements()[l];
        const LightPlacement& b = packed.placements()[l];
        EXPECT_EQ((std::array{a.page, a.x, a.y, a.layerStyle}), (std::array{b.page, b.x, b.y, b.layerStyle})) << l;
    }
    ASSERT_EQ(table.pages().size(), packed.pages().size());
    EXPECT_EQ(table.pages()[0].size, packed.pages()[0].size);
    // The page already has its size but no bytes, so code that runs between place() and fill() may
    // use positions and sizes, not colours.
    EXPECT_TRUE(table.pages()[0].rgb.empty());
    ASSERT_EQ(table.layers().size(), 2u);
    for (std::size_t k = 0; k < table.layers().size(); ++k) {
        EXPECT_EQ(table.layers()[k].style, packed.layers()[k].style);
        EXPECT_EQ(table.layers()[k].page, packed.layers()[k].page);
        EXPECT_TRUE(table.layers()[k].rgb.empty());
    }

    // Either thread may be the one that does the filling. The results are read after the join,
    // when both calls have returned.
    std::thread other([&] { table.fill(); });
    table.fill();
    other.join();
    table.fill(); // once filled, nothing more
    EXPECT_EQ(table.pages()[0].rgb, packed.pages()[0].rgb);
    for (std::size_t k = 0; k < table.layers().size(); ++k)
        EXPECT_EQ(table.layers()[k].rgb, packed.layers()[k].rgb) << "layer " << k;
}

TEST(LightTable, OverbrightLayersAreDoubledLikeThePages)
{
    const StyledMap styled = styledMap({{0, 5, 255, 255}});
    auto map = loadMap(styled.bsp, kBspMaskFull | kBspMaskLighting);
    MessageLog log;
    const std::array<bool, 256> layered = layeredLightStyles(*map);
    // The factor 2 has to reach the layers as well as the pages, or a style's light would be too
    // weak beside the static light.
    const LightTable table = LightTable::build(*map, log, 2.0f, &layered);
    ASSERT_EQ(table.layers().size(), 1u);
    const LightPlacement& place = table.placement(0);
    const std::int32_t size = table.pages()[0].size;
    // Counts the samples row by row: i = 7 is column 1 of row 2, and its colour starts at lump
    // byte 27 + 21 = 48.
    for (std::int32_t i = 0; i < 9; ++i) {
        const auto got = texelOf(table.layers()[0].rgb, size, place.x + i % 3, place.y + i / 3);
        // The first 27 bytes are the block of style 0, so style 5 starts at 27. Doubling stops at
        // 255: a byte of 100 becomes 200, one of 200 becomes 255.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(got[c], std::min(255, 2 * std::uint8_t(styled.lump[27 + i * 3 + c])));
    }
}

namespace {

// Converts the styled map (a pack of it alone) into out/styled.wrl with the
// X3D world beside it, without textures; returns the job's log text.
std::string convertStyled(TempDir& dir, ConversionJob& job, const std::string& bsp, bool animation)
{
    ScriptedUserInterface ui;
    job.inputFileName = dir.file("styled.pak");
    writeFile(job.inputFileName, buildPak({{"maps/styled.bsp", bsp}}));
    // The pack is opened by name, so the file must have been written by then.
    job.inputPack = std::make_unique<PakArchive>(job.inputFileName);
    // The results get a directory apart from the input pack, which lets a test list exactly the
    // files that a conversion writes.
    std::filesystem::create_directory(dir.file("out"));
    job.outputFileName = dir.file("out/styled.wrl");
    job.doX3d = 1;
    // Compression is off so that the output can be searched as plain text; textures, background
    // and sounds are off because the map has none to extract.
    job.doCompress = job.doTextures = job.doBackground = job.doSounds = 0;
    job.doAnimation = animation ? 1 : 0;
    // Preparation picks the map inside the pack and has to come before the pipeline runs.
    EXPECT_TRUE(prepareConversion(job, ui, "maps/styled.bsp"));
    runPipeline(job, standardStages(), ui);
    EXPECT_TRUE(job.succeeded) << job.log.bytes();
    EXPECT_EQ(job.log.errorCount(), 0) << job.log.bytes();
    return std::string(job.log.bytes());
}

// The DEF names of the world's MultiTextures with a FACTOR stage, in order.
std::vector<std::string> layerNodes(const std::string& world)
{
    // Node names are an L with a number chosen by the writer, so the tests read them from the
    // world and don't fix them. The pattern requires the start colour 0 0 0 and a second source of
    // "FACTOR".
    static const std::regex def(R"(DEF (L[0-9]+) MultiTexture \{\s*color 0 0 0\s*mode \[[^\]]*\]\s*source \["", "FACTOR")");
    std::vector<std::string> names;
    // A default-constructed iterator marks the end of the matches.
    for (std::sregex_iterator m(world.begin(), world.end(), def), end; m != end; ++m)
        names.push_back((*m)[1]);
    return names;
}

} // namespace

TEST(X3dWorld, AnimatedStylesDriveTheirLayersThroughScriptsAndRoutes)
{
    // Face 0 steady, 1 with the animated style 5, 2 with the fired switch 33.
    const std::string bsp = styledMap({{0, 255, 255, 255}, {0, 5, 255, 255}, {0, 33, 255, 255}}).bsp;
    TempDir dir;
    ConversionJob job;
    convertStyled(dir, job, bsp, true);
    const std::string world = readFile(dir.file("out/styled.x3dv"));

    const std::vector<std::string> layers = layerNodes(world);
    // Ends the test if a node is absent, since layers[0] (style 5) and layers[1] (style 33) are
    // indexed from here on.
    ASSERT_EQ(layers.size(), 2u) << world;
    // Style 5's stage starts adding, the switch's (lit in the page) subtracting.
    EXPECT_NE(world.find("DEF " + layers[0] + " MultiTexture {\r\n\t\t\tcolor 0 0 0\r\n\t\t\tmode [\"MODULATE\", \"MODULATE\", \"ADD,MODULATE\"]"), std::string::npos) << world;
    // The text contains the line ends and tabs, so a change to the world's layout breaks these two
    // checks even if the nodes mean the same.
    EXPECT_NE(world.find("DEF " + layers[1] + " MultiTexture {\r\n\t\t\tcolor 0 0 0\r\n\t\t\tmode [\"MODULATE\", \"MODULATE\", \"SUBTRACT,MODULATE\"]"), std::string::npos);
    // An image name is made of the world's name, the page number and the style.
    EXPECT_NE(world.find("url \"styled-light0-style5.png\""), std::string::npos);
    EXPECT_NE(world.find("url \"styled-light0-style33.png\""), std::string::npos);

    // The clock holds style 5's pattern at index 5, empty ones before it.
    const std::smatch clock = [&] {
        // The matches are iterators into `world`, so that string must stay alive and unchanged as
        // long as `clock` is used.
        std::smatch m;
        std::regex_search(world, m, std::regex(R"(DEF (L[0-9]+) LightStyles \{\s*patterns \[\s*((?:"[a-z]*",?\s*)*)\])"));
        return m;
    }();
    ASSERT_FALSE(clock.empty()) << world;
    // Whitespace is removed first, as the list may spread over several lines. Five empty strings
    // fill indices 0 to 4, which makes the index equal to the style number.
    EXPECT_EQ(std::regex_replace(clock[2].str(), std::regex(R"(\s)"), ""), R"("","","","","","jklmnopqrstuvwxyzyxwvutsrqponmlkj")");
    // Style 5 needs two routes: one sets the strength of its layer, the other can change the mode
    // the stage starts with.
    EXPECT_NE(world.find("ROUTE " + clock[1].str() + ".level5 TO " + layers[0] + ".color"), std::string::npos);
    EXPECT_NE(world.find("ROUTE " + clock[1].str() + ".mode5 TO " + layers[0] + ".mode"), std::string::npos);

    // The switch: fired by the timer, sending its level to its layer.
    std::smatch light;
    ASSERT_TRUE(std::regex_search(world, light, std::regex(R"(DEF (L[0-9]+) SwitchedLight \{\s*\})"))) << world;
    EXPECT_NE(world.find("ROUTE " + light[1].str() + ".level TO " + layers[1] + ".color"), std::string::npos);
    // The sending node's name is left out, so this checks that something fires the switch, not
    // what.
    EXPECT_NE(world.find(".output TO " + light[1].str() + ".input"), std::string::npos);

    // Each layer's PNG beside the world is the table's layer.
    for (const LightLayer& layer : job.light->layers()) {
        const std::string png = readFile(dir.file("out/" + layer.fileName));
        std::int32_t w = 0, h = 0;
        std::vector<std::uint8_t> rgb;
        ASSERT_TRUE(decodePng(std::vector<std::uint8_t>(png.begin(), png.end()), w, h, rgb));
        EXPECT_EQ(rgb, layer.rgb);
    }
    // One page of static light and two style layers make the 3 in this message.
    EXPECT_NE(job.log.bytes().find("3 lightmap pages written beside the X3D world."), std::string_view::npos);
}

TEST(X3dWorld, WithoutAnimationTheStylesStayInThePages)
{
    const std::string bsp = styledMap({{0, 5, 255, 255}, {0, 33, 255, 255}}).bsp;
    // Both conversions use the same file names, so each needs a directory of its own.
    TempDir still, animated;
    ConversionJob stillJob, animatedJob;
    convertStyled(still, stillJob, bsp, false);
    convertStyled(animated, animatedJob, bsp, true);
    const std::string world = readFile(still.file("out/styled.x3dv"));
    EXPECT_TRUE(layerNodes(world).empty());
    for (const char* absent : {"FACTOR", "LightStyles", "SwitchedLight", "-style"})
        EXPECT_EQ(world.find(absent), std::string::npos) << absent;
    // A set, because a directory is listed in no particular order.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(still.file("out")))
        files.insert(entry.path().filename().string());
    // The comparison is exact: a leftover PNG for a style layer would make it fail.
    EXPECT_EQ(files, (std::set<std::string>{"styled-light0.png", "styled.wrl", "styled.x3dv"}));
    // The animated world's page is the same static light.
    EXPECT_EQ(readFile(still.file("out/styled-light0.png")), readFile(animated.file("out/styled-light0.png")));
}
