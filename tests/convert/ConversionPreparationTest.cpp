/*
 * Runs prepareConversion on small maps and PACK files built in a temporary folder, and checks what
 * it leaves in the job, what it asks and what it saves. The fixture's helpers fill the job with a
 * loose map or an archive, and with a primary PACK file where a test needs one; prepare() then
 * makes the call with a saver that records the options it sees. A question with no answer queued
 * beforehand counts as No in these tests. The job and the list of shown messages live on between
 * calls, so a second call in a test starts from what the first one left.
 */
#include "convert/ConversionPreparation.h"

#include "input/InputFile.h"
#include "input/PakArchive.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "support/BspBuilder.h"
#include "support/ImageBuilder.h"
#include "support/PakBuilder.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

namespace brushlight {
namespace {

using test::buildPak;
using test::ScriptedUserInterface;
using test::writeFile;

// Asked when no primary PACK file could be opened; Yes gives up textures, background and sounds
// together. The tests compare the whole text, line breaks included.
const char* const kNoPrimaryPack =
    "Can't locate primary PACK file with resources.\nDo you want to continue without extracting\n"
    "textures, background and sound files?";
// Asked when the archives open but give no usable palette. The wording still speaks of the PACK
// file, yet Yes costs the textures alone.
const char* const kNoPalette =
    "Can't locate primary PACK file with resources.\nDo you want to continue without extracting textures?";

std::string mapBytes(const char* entities)
{
    test::BspBuilder bsp;
    bsp.entities(entities);
    auto room = bsp.room({0, 0, 0}, {256, 256, 128}, "e1u1/floor");
    // The ceiling gets a texture of its own, so the map has two texture names, the count the tests
    // expect.
    bsp.face(room, test::kMaxZ).texture = "e1u1/sky";
    return bsp.build();
}

const char* const kWorldWithSky = R"({"classname" "worldspawn" "sky" "unit1_"})";

// A palette whose every byte is 128 (144 after the default gamma).
std::string colormap()
{
    Palette palette;
    palette.fill(128);
    return test::buildPcx(palette);
}

// What the settings saver saw.
struct SavedSettings {
    // The options are copied during the call, because the run may switch off the job's own
    // afterwards. A count of 0 shows that the saver was not reached.
    int calls = 0;
    std::uint8_t doTextures = 0, doBackground = 0, doSounds = 0;
    std::string mruBsp;
};

class ConversionPreparationTest : public ::testing::Test {
protected:
    // The fixture writes no file under this name, so the overwrite question stays away unless a
    // test picks another name.
    void SetUp() override { job.outputFileName = dir.file("out/world.wrl"); }

    // A .bsp input: the main dialog has loaded the map already.
    void bspInput(const char* entities = kWorldWithSky)
    {
        job.inputFileName = dir.file("map.bsp");
        writeFile(job.inputFileName, mapBytes(entities));
        // The file object ends with this function while the map stays in the job, loaded with the
        // full lump mask.
        DiskFile file(job.inputFileName);
        job.map = std::make_unique<MapModel>(file, kBspMaskFull);
    }
    void primaryPack(std::vector<test::PakMember> members)
    {
        // Only the name is set; job.primaryPack stays null, so a test can tell whether the
        // preparation opened the pack.
        job.primaryPackName = dir.file("pak0.pak");
        writeFile(job.primaryPackName, buildPak(members));
    }
    void archiveInput(std::vector<test::PakMember> members)
    {
        job.inputFileName = dir.file("maps.pak");
        writeFile(job.inputFileName, buildPak(members));
        // The archive is open but job.map stays empty: loading the chosen member is left to
        // prepare().
        job.inputPack = std::make_unique<PakArchive>(job.inputFileName);
    }

    bool prepare(std::string_view member = {})
    {
        return prepareConversion(job, ui, member, [this](const ConversionJob& j) {
            ++saved.calls;
            saved.doTextures = j.doTextures;
            saved.doBackground = j.doBackground;
            saved.doSounds = j.doSounds;
            saved.mruBsp = j.mruBsp;
        });
    }
    // Without a palette the textures are given up (Yes) or the run is (No).
    void expectNoPalette()
    {
        EXPECT_FALSE(prepare()); // No
        EXPECT_EQ(shownTexts(), std::vector<std::string>{kNoPalette});
        EXPECT_FALSE(job.palette);

        // Cleared so that the check below sees the second attempt's messages alone.
        ui.shown.clear();
        ui.answer(MessageAnswer::Yes);
        job.primaryPack.reset(); // as the main dialog does after a refused "Go"
        ASSERT_TRUE(prepare());
        EXPECT_EQ(shownTexts(), std::vector<std::string>{kNoPalette});
        EXPECT_FALSE(job.doTextures);
        EXPECT_TRUE(job.doBackground);
        EXPECT_TRUE(job.textures.empty());
    }
    std::vector<std::string> shownTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& s : ui.shown)
            texts.push_back(s.text);
        return texts;
    }

    // Declared first and so destroyed last, after the job and the archives it holds.
    test::TempDir dir;
    ConversionJob job;
    ScriptedUserInterface ui;
    SavedSettings saved;
};

TEST_F(ConversionPreparationTest, ReadyBspInputGetsPaletteAndSlots)
{
    bspInput();
    primaryPack({{"pics/colormap.pcx", colormap()}});
    job.doSounds = 1;
    ASSERT_TRUE(prepare());
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(saved.calls, 1);
    ASSERT_TRUE(job.primaryPack);
    ASSERT_TRUE(job.palette);
    EXPECT_EQ((*job.palette)[0], 144);
    // Index 767 is the last byte of 256 colours of three bytes, so both ends of the table are seen
    // to be corrected.
    EXPECT_EQ((*job.palette)[767], 144);
    ASSERT_EQ(job.textures.count(), job.map->textureCount());
    ASSERT_EQ(job.textures.count(), 2);
    // Slots follow the map's own order, index for index, and start without a known size.
    for (std::int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(job.textures[i].name, job.map->textureNames[i]);
        EXPECT_EQ(job.textures.slot(i), kTextureSizeUnknown);
    }
    EXPECT_TRUE(job.doTextures && job.doBackground && job.doSounds);
    // The worldspawn names a sky, so no background warning is logged, although this pack holds no
    // sky images.
    EXPECT_EQ(job.log.length(), 0);
}

TEST_F(ConversionPreparationTest, ZeroGammaKeepsThePaletteAsRead)
{
    bspInput();
    primaryPack({{"pics/colormap.pcx", colormap()}});
    // Zero switches the correction off instead of blackening the colours: 128 stays 128, where the
    // default gives 144.
    job.gamma = 0;
    ASSERT_TRUE(prepare());
    ASSERT_TRUE(job.palette);
    EXPECT_EQ((*job.palette)[0], 128);
}

TEST_F(ConversionPreparationTest, ExistingOutputFile)
{
    bspInput();
    primaryPack({{"pics/colormap.pcx", colormap()}});
    job.outputFileName = dir.file("world.wrl");
    writeFile(job.outputFileName, "old");

    ui.answer(MessageAnswer::No);
    // A member name is passed so that the empty mruBsp below shows that the refusal came before
    // the name was stored.
    EXPECT_FALSE(prepare("maps/a.bsp"));
    ASSERT_EQ(shownTexts(), std::vector<std::string>{"File " + job.outputFileName +
                                                     " already exist. Do you want to overwrite it?"});
    EXPECT_EQ(ui.shown[0].style, MessageStyle::Question);
    EXPECT_EQ(saved.calls, 0); // nothing saved, nothing opened
    EXPECT_TRUE(job.mruBsp.empty());
    EXPECT_FALSE(job.primaryPack);
    EXPECT_FALSE(job.palette);

    ui.shown.clear();
    ui.answer(MessageAnswer::Yes);
    EXPECT_TRUE(prepare());
    EXPECT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(saved.calls, 1);
}

TEST_F(ConversionPreparationTest, NoPrimaryPack)
{
    bspInput();
    // Sounds are switched on explicitly, so that the checks below see all three options go from on
    // to off.
    job.doSounds = 1;
    EXPECT_FALSE(prepare()); // No
    EXPECT_EQ(shownTexts(), std::vector<std::string>{kNoPrimaryPack});
    // The saver runs before this question, so a refused run has saved its settings too.
    EXPECT_EQ(saved.calls, 1);

    ui.shown.clear();
    ui.answer(MessageAnswer::Yes);
    ASSERT_TRUE(prepare());
    EXPECT_EQ(shownTexts(), std::vector<std::string>{kNoPrimaryPack});
    EXPECT_FALSE(job.doTextures || job.doBackground || job.doSounds);
    // The settings were saved before the options were turned off for this run.
    EXPECT_TRUE(saved.doTextures && saved.doBackground && saved.doSounds);
    EXPECT_FALSE(job.palette);
    EXPECT_TRUE(job.textures.empty());
    EXPECT_EQ(job.log.length(), 0); // the sky check does not run with the background off
}

TEST_F(ConversionPreparationTest, PrimaryPackThatFailsToOpenIsShownThenAsked)
{
    bspInput();
    // The name leads to no file. The error does not end the run: the same question follows as when
    // no pack is named, and Yes still goes on.
    job.primaryPackName = dir.file("missing.pak");
    ui.answer(MessageAnswer::Yes);
    ASSERT_TRUE(prepare());
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Can't open file '" + job.primaryPackName
                                                          + "'\nNo such file or directory",
                                                      kNoPrimaryPack}));
    EXPECT_EQ(ui.shown[0].style, MessageStyle::Error);
    EXPECT_FALSE(job.doTextures);
}

TEST_F(ConversionPreparationTest, NoResourcesWantedOpensNothing)
{
    bspInput();
    // The pack is valid, so a null primaryPack below means that it was not wanted, not that it
    // could not be opened.
    primaryPack({{"pics/colormap.pcx", colormap()}});
    job.doTextures = job.doBackground = job.doSounds = 0;
    ASSERT_TRUE(prepare());
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_FALSE(job.primaryPack);
    EXPECT_FALSE(job.palette);
}

TEST_F(ConversionPreparationTest, NoPaletteInThePack)
{
    bspInput();
    // A good palette under another name does not help, since the lookup goes by member name.
    primaryPack({{"pics/other.pcx", colormap()}});
    expectNoPalette();
}

TEST_F(ConversionPreparationTest, UnreadablePalette)
{
    bspInput();
    // A palette that is found but cannot be decoded is handled like a missing one: the same
    // question, with no error message before it.
    primaryPack({{"pics/colormap.pcx", "not a pcx"}});
    expectNoPalette();
}

TEST_F(ConversionPreparationTest, ArchiveInputLoadsTheSelectedMap)
{
    archiveInput({{"maps/a.bsp", mapBytes(kWorldWithSky)}, {"pics/colormap.pcx", colormap()}});
    job.primaryPackName = dir.file("missing.pak"); // never needed
    job.doVisibility = 1;
    ASSERT_TRUE(prepare("maps/a.bsp"));
    // Trying missing.pak would have shown an error, so the silence means that the palette came
    // from the input archive.
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_FALSE(job.primaryPack);
    ASSERT_TRUE(job.palette);
    EXPECT_EQ((*job.palette)[0], 144);
    ASSERT_TRUE(job.map);
    EXPECT_EQ(job.map->sourceName, "maps/a.bsp");
    EXPECT_FALSE(job.map->leafs.empty()); // the lumps of a run with visibility
    EXPECT_EQ(job.mruBsp, "maps/a.bsp");
    EXPECT_EQ(saved.mruBsp, "maps/a.bsp");
    EXPECT_EQ(job.textures.count(), 2);
    EXPECT_EQ(job.log.length(), 0);
}

TEST_F(ConversionPreparationTest, ArchiveInputTakesThePaletteFromThePrimaryPack)
{
    archiveInput({{"maps/a.bsp", mapBytes(kWorldWithSky)}});
    primaryPack({{"pics/colormap.pcx", colormap()}});
    ASSERT_TRUE(prepare("maps/a.bsp"));
    EXPECT_TRUE(job.primaryPack); // opened by the palette lookup
    EXPECT_TRUE(job.palette);
    EXPECT_TRUE(job.map->leafs.empty()); // the lumps of a run without visibility
}

TEST_F(ConversionPreparationTest, MapThatFailsToLoadKeepsTheDialogOpen)
{
    // The member exists but is cut off after four bytes; the load error is the only message, with
    // no question after it.
    archiveInput({{"maps/a.bsp", "IBSP"}, {"pics/colormap.pcx", colormap()}});
    EXPECT_FALSE(prepare("maps/a.bsp"));
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"File 'maps/a.bsp' is not a valid BSP file"});
    EXPECT_EQ(ui.shown[0].style, MessageStyle::Error);
    EXPECT_FALSE(job.map);
}

// No worldspawn, or one that names no sky while the archives lack the
// default sky (the primary PACK file here is empty).
TEST_F(ConversionPreparationTest, MapWithoutSkyLosesTheBackground)
{
    // The second text has a sky key, but on an entity that is not the worldspawn, so it must not
    // count.
    const char* entities[] = {R"({"classname" "worldspawn" "message" "No sky"})",
                              R"({"classname" "info_player_start" "sky" "unit1_"})"};
    for (const char* text : entities) {
        // Each text gets a fresh job, since the first pass turns the background off and leaves an
        // entry in the log.
        ConversionJob sky;
        sky.outputFileName = job.outputFileName;
        sky.inputFileName = dir.file("map.bsp");
        writeFile(sky.inputFileName, mapBytes(text));
        DiskFile file(sky.inputFileName);
        sky.map = std::make_unique<MapModel>(file, kBspMaskFull);
        // With textures on, the empty pack would raise the palette question. The background alone
        // still makes the run open the pack.
        sky.doTextures = 0;
        sky.primaryPackName = dir.file("pak0.pak");
        writeFile(sky.primaryPackName, buildPak({}));

        ASSERT_TRUE(prepareConversion(sky, ui)) << text;
        EXPECT_FALSE(sky.doBackground) << text;
        auto entries = sky.log.entries();
        ASSERT_EQ(entries.size(), 1u);
        // Losing the background is a warning, not an error, and the preparation still succeeds.
        EXPECT_EQ(entries[0].type, 'w');
        EXPECT_EQ(entries[0].text, "Can't find any background in the map");
    }
    EXPECT_TRUE(ui.shown.empty());
}

} // namespace
} // namespace brushlight

namespace brushlight {
namespace {

// A .bsp loaded when it was opened is loaded again with the conversion's
// lumps, so it is checked as an archive's member would be.
TEST_F(ConversionPreparationTest, LooseMapIsLoadedWithTheConversionsLumps)
{
    bspInput();
    job.doTextures = job.doBackground = job.doSounds = 0;
    job.doVisibility = 0;
    ASSERT_TRUE(prepare());
    // bspInput loaded the map with the full mask, so the narrower mask here shows that it was
    // loaded again.
    EXPECT_EQ(job.map->lumpMask, kBspMaskGeometry);

    // With visibility on, a broken nodes lump stops the run before it starts.
    std::string bytes = mapBytes(kWorldWithSky);
    // Lump 4 holds the nodes, 28 bytes each, and byte 4 of a record starts its first child. In
    // record 0 that child becomes 100000, far beyond the nodes of a one-room map.
    test::putI32(bytes, test::recordOffset(bytes, 4, 28, 0) + 4, 100000);
    writeFile(job.inputFileName, bytes);
    job.doVisibility = 1;
    // Only the file on disk was changed, so the failure also shows that the map already in the job
    // is not reused.
    EXPECT_FALSE(prepare());
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"Illegal BSP file '" + job.inputFileName + "'\nnodes lump, record 0"});
}

} // namespace
} // namespace brushlight
