#include "support/SampleArchive.h"

#include "input/BspTypes.h"
#include "input/PakArchive.h"
#include "job/ConversionJob.h"
#include "support/TempFiles.h"
#include "support/BspBuilder.h"
#include "support/ImageBuilder.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace brushlight::test {

namespace {

// The sky of the worldspawn: faces env/sample_rt.tga and so on.
constexpr const char* kSkyName = "sample_";

// One texture of the sample: its name, the palette ramp it is drawn from and
// the pattern of its pixels.
enum class Pattern { bricks, tiles, planks, stripes, plain };

struct SampleTexture {
    const char* name;
    int ramp; // 0 .. 15: which sixteen palette entries it uses
    Pattern pattern;
};

constexpr SampleTexture kTextures[] = {
    {"sample/wall", 4, Pattern::bricks},
    {"sample/floor", 1, Pattern::tiles},
    {"sample/ceiling", 0, Pattern::plain},
    {"sample/sky", 13, Pattern::plain},
    {"sample/door", 8, Pattern::planks},
    {"sample/button", 3, Pattern::stripes},
    {"sample/plat", 6, Pattern::stripes},
    {"sample/train", 10, Pattern::planks},
    {"sample/trigger", 12, Pattern::plain},
};

const char* texture(int i) { return kTextures[i].name; }
enum : int { kWall, kFloor, kCeiling, kSky, kDoor, kButton, kPlat, kTrain, kTrigger };

// Sixteen ramps of sixteen shades each, dark to light: greys first, then hues.
Palette samplePalette()
{
    static const int hues[16][3] = {
        {255, 255, 255}, {200, 170, 120}, {150, 200, 120}, {230, 200, 60}, {200, 90, 60}, {120, 160, 220},
        {180, 180, 190}, {220, 140, 200}, {170, 120, 80}, {100, 200, 200}, {210, 170, 90}, {150, 120, 210},
        {255, 120, 40}, {110, 150, 255}, {90, 170, 90}, {255, 230, 180},
    };
    Palette palette{};
    for (int ramp = 0; ramp < 16; ++ramp)
        for (int shade = 0; shade < 16; ++shade)
            for (int c = 0; c < 3; ++c)
                palette[(ramp * 16 + shade) * 3 + c] = static_cast<std::uint8_t>(hues[ramp][c] * (shade + 1) / 16);
    return palette;
}

std::string texturePixels(const SampleTexture& t, std::uint32_t size)
{
    std::string pixels(std::size_t{size} * size, '\0');
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            int shade = 9;
            switch (t.pattern) {
            case Pattern::bricks: {
                const std::uint32_t row = y / 16, shift = row % 2 ? 16 : 0;
                shade = (y % 16 == 0 || (x + shift) % 32 == 0) ? 3 : 8 + static_cast<int>((x * 7 + y * 3) % 5);
                break;
            }
            case Pattern::tiles:
                shade = ((x / 32 + y / 32) % 2) ? 11 : 7;
                if (x % 32 == 0 || y % 32 == 0)
                    shade = 2;
                break;
            case Pattern::planks:
                shade = (x % 16 == 0) ? 2 : 7 + static_cast<int>((y / 8 + x / 16) % 4);
                break;
            case Pattern::stripes:
                shade = ((x + y) / 8) % 2 ? 12 : 5;
                break;
            case Pattern::plain:
                shade = 9 + static_cast<int>((x ^ y) % 3);
                break;
            }
            pixels[std::size_t{y} * size + x] = static_cast<char>(t.ramp * 16 + shade);
        }
    return pixels;
}

// One face of the sky box: blue above, a light horizon on the sides, dark below.
std::string skyFace(const std::string& suffix)
{
    constexpr std::uint16_t size = 32;
    std::string bgr;
    for (int y = 0; y < size; ++y) // bottom row first
        for (int x = 0; x < size; ++x) {
            double light;
            if (suffix == "up")
                light = 1.0;
            else if (suffix == "dn")
                light = 0.2;
            else
                light = 0.3 + 0.7 * y / (size - 1);
            const int cloud = ((x * 5 + y * 3) % 11 == 0) ? 40 : 0;
            bgr += static_cast<char>(std::min(255, static_cast<int>(230 * light) + cloud));
            bgr += static_cast<char>(std::min(255, static_cast<int>(150 * light) + cloud));
            bgr += static_cast<char>(std::min(255, static_cast<int>(80 * light) + cloud));
        }
    return buildTga(size, size, bgr, suffix == "up" || suffix == "dn");
}

// A tone of the given length, fading out.
std::string tone(double frequency, double seconds = 0.5, std::uint32_t rate = 22050)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double fade = 1.0 - static_cast<double>(i) / samples.size();
        samples[i] = static_cast<std::int16_t>(8000 * fade * std::sin(2 * std::numbers::pi * frequency * i / rate));
    }
    return buildWav(samples, rate);
}

// Everything but the worldspawn, which names the title and the sky.
constexpr const char* kEntities = R"({
"classname" "info_player_start"
"origin" "-480 -160 24"
"angle" "20"
}
{
"classname" "info_player_deathmatch"
"origin" "256 128 24"
"angle" "180"
}
{
"classname" "info_player_deathmatch"
"origin" "-160 400 24"
"angle" "45"
}
{
"classname" "info_player_coop"
"origin" "-384 64 24"
"angle" "0"
}
{
"classname" "light"
"origin" "-256 0 200"
"light" "300"
}
{
"classname" "light"
"origin" "256 0 160"
"light" "250"
}
{
"classname" "light"
"origin" "0 512 280"
"light" "350"
"_color" "1 0.9 0.7"
}
{
"classname" "func_door"
"model" "*1"
"angle" "90"
"speed" "100"
"targetname" "door1"
"sounds" "1"
}
{
"classname" "func_button"
"model" "*2"
"angle" "180"
"target" "door1"
"wait" "3"
}
{
"classname" "func_plat"
"model" "*3"
"height" "96"
}
{
"classname" "func_train"
"model" "*4"
"target" "t1"
"targetname" "train1"
"speed" "80"
}
{
"classname" "path_corner"
"targetname" "t1"
"target" "t2"
"origin" "96 -160 32"
}
{
"classname" "path_corner"
"targetname" "t2"
"target" "t3"
"origin" "416 -160 32"
"wait" "1"
}
{
"classname" "path_corner"
"targetname" "t3"
"target" "t1"
"origin" "416 160 32"
}
{
"classname" "trigger_multiple"
"model" "*5"
"message" "Welcome to the sample map"
"target" "train1"
}
{
"classname" "target_speaker"
"origin" "-256 -192 64"
"noise" "world/hum.wav"
"spawnflags" "1"
}
{
"classname" "target_speaker"
"origin" "0 0 64"
"noise" "world/chime"
"targetname" "door1"
}
{
"classname" "func_timer"
"spawnflags" "1"
"wait" "2"
"target" "fx1"
}
{
"classname" "target_splash"
"targetname" "fx1"
"sounds" "1"
"origin" "-256 -96 48"
"angle" "-1"
}
{
"classname" "trigger_relay"
"targetname" "fx1"
"delay" "1"
"target" "laser1"
}
{
"classname" "target_laser"
"targetname" "laser1"
"spawnflags" "3"
"origin" "-200 -250 40"
"angle" "90"
}
{
"classname" "trigger_once"
"model" "*6"
"target" "count1"
}
{
"classname" "trigger_multiple"
"model" "*7"
"target" "count1"
"wait" "1"
}
{
"classname" "trigger_counter"
"targetname" "count1"
"count" "3"
"target" "exit1"
}
{
"classname" "target_speaker"
"targetname" "count1"
"noise" "world/spark1.wav"
"origin" "0 600 64"
}
{
"classname" "target_changelevel"
"targetname" "exit1"
"map" "sample$start"
}
{
"classname" "info_player_start"
"targetname" "start"
"origin" "0 704 24"
"angle" "270"
}
{
"classname" "monster_soldier"
"origin" "256 -96 24"
"angle" "180"
}
{
"classname" "monster_berserk"
"origin" "96 600 24"
"angle" "270"
}
{
"classname" "item_health"
"origin" "-448 -160 16"
}
{
"classname" "weapon_shotgun"
"origin" "-448 160 16"
}
{
"classname" "ammo_shells"
"origin" "448 0 16"
}
{
"classname" "item_armor_shard"
"origin" "-96 640 16"
}
{
"classname" "target_secret"
"targetname" "secret1"
}
)";

// A rectangle in the plane where coordinate `axis` is d, looking along +axis
// (forward) or -axis, over [u0, u1] x [w0, w1] of the two axes after it (y and
// z for x, z and x for y, x and y for z), wound as the builder's boxes are.
std::vector<Vec3> rectangle(int axis, float d, bool forward, float u0, float u1, float w0, float w1)
{
    const int u = (axis + 1) % 3, w = (axis + 2) % 3;
    auto corner = [&](float a, float c) {
        Vec3 p;
        p[axis] = d;
        p[u] = a;
        p[w] = c;
        return p;
    };
    if (forward)
        return {corner(u0, w0), corner(u0, w1), corner(u1, w1), corner(u1, w0)};
    return {corner(u0, w0), corner(u1, w0), corner(u1, w1), corner(u0, w1)};
}

// The wall at x = d of a hall, looking along +x (forward) or -x, around the
// doorway y -64 .. 64, z 0 .. 128: its own face keeps the part south of the
// doorway, two more faces the part north of it and the part above it.
void wallAroundTheDoorway(BspBuilder& b, BspBuilder::Piece hall, int side, float d, bool forward, std::int16_t cluster)
{
    b.face(hall, side).corners = rectangle(0, d, forward, -256, -64, 0, 256);
    b.cluster(b.polygon(rectangle(0, d, forward, 64, 256, 0, 256), texture(kWall)), cluster);
    b.cluster(b.polygon(rectangle(0, d, forward, -64, 64, 128, 256), texture(kWall)), cluster);
}

} // namespace

std::string buildSampleMap()
{
    BspBuilder b;
    b.entities(std::string("{\n\"classname\" \"worldspawn\"\n\"message\" \"") + kSampleMapTitle
               + "\"\n\"sky\" \"" + kSkyName + "\"\n}\n" + kEntities);

    // Visibility: the two halls see each other and the doorway between them
    // (cluster 3); the north room sees only itself. The sky over the west hall
    // makes every cluster but the north room's see the sky. The pieces come in
    // the order north, east, west, doorway, so that the one merge the
    // clustering always makes joins the doorway to the west hall, which sees
    // the same.
    enum : std::int16_t { kWestCluster, kEastCluster, kNorthCluster, kDoorwayCluster };

    // North room with the platform.
    auto north = b.room({-256, 264, 0}, {256, 768, 320}, texture(kWall));
    b.face(north, kMinZ).texture = texture(kFloor);
    b.face(north, kMaxZ).texture = texture(kCeiling);
    b.cluster(north, kNorthCluster);
    // East hall, where the train runs.
    auto east = b.room({8, -256, 0}, {512, 256, 192}, texture(kWall));
    b.face(east, kMinZ).texture = texture(kFloor);
    b.face(east, kMaxZ).texture = texture(kCeiling);
    b.cluster(east, kEastCluster);
    wallAroundTheDoorway(b, east, kMinX, 8, true, kEastCluster);
    // West hall, open to the sky, with a pillar.
    auto west = b.room({-512, -256, 0}, {-8, 256, 256}, texture(kWall));
    b.face(west, kMinZ).texture = texture(kFloor);
    b.face(west, kMaxZ).texture = texture(kSky);
    b.face(west, kMaxZ).flags = kSurfSky;
    b.cluster(west, kWestCluster);
    b.cluster(b.brush({-320, -32, 0}, {-256, 32, 256}, texture(kWall)), kWestCluster);
    wallAroundTheDoorway(b, west, kMaxX, -8, false, kWestCluster);
    // The doorway through the 16 units between the halls: floor, lintel and
    // jambs. The door stands 4 units inside it on either side, so none of its
    // faces lies in a wall's plane; it slides north into the wall.
    for (const auto& face : {rectangle(2, 0, true, -8, 8, -64, 64), rectangle(2, 128, false, -8, 8, -64, 64),
                             rectangle(1, -64, true, 0, 128, -8, 8), rectangle(1, 64, false, 0, 128, -8, 8)})
        b.cluster(b.polygon(face, texture(kWall)), kDoorwayCluster);
    b.visibility({"1101", "1101", "0010", "1101"});
    // The light: a lamp high in the east hall, dimming towards the west and north.
    b.autoLight({260, 0, 160}, 320);

    b.submodel({b.brush({-4, -64, 0}, {4, 64, 128}, texture(kDoor))});         // *1 door
    b.submodel({b.brush({496, -16, 48}, {512, 16, 80}, texture(kButton))});    // *2 button
    b.submodel({b.brush({-64, 448, 0}, {64, 576, 16}, texture(kPlat))});       // *3 platform
    b.submodel({b.brush({96, -192, 32}, {160, -128, 64}, texture(kTrain))});   // *4 train
    b.submodel({b.brush({-256, -64, 0}, {-160, 64, 96}, texture(kTrigger))});  // *5 trigger
    // The north room's counter: one entry of the first box and two of the
    // second complete it, and the level starts again at the start point "start".
    b.submodel({b.brush({-224, 296, 0}, {-160, 360, 96}, texture(kTrigger))}); // *6 one-time trigger
    b.submodel({b.brush({160, 296, 0}, {224, 360, 96}, texture(kTrigger))});   // *7 trigger
    return b.build();
}

std::vector<PakMember> sampleArchiveMembers()
{
    std::vector<PakMember> members;
    members.emplace_back(kSampleMapMember, buildSampleMap());
    const Palette palette = samplePalette();
    std::string colormapPixels(256 * 16, '\0');
    for (std::size_t i = 0; i < colormapPixels.size(); ++i)
        colormapPixels[i] = static_cast<char>(i % 256);
    members.emplace_back("pics/colormap.pcx", buildPcx(256, 16, palette, colormapPixels));
    for (const SampleTexture& t : kTextures)
        members.emplace_back(std::string("textures/") + t.name + ".wal",
                             buildWal(t.name, 64, 64, texturePixels(t, 64)));
    for (const char* suffix : {"rt", "lf", "bk", "ft", "up", "dn"})
        members.emplace_back(std::string("env/") + kSkyName + suffix + ".tga", skyFace(suffix));
    members.emplace_back("sound/world/hum.wav", tone(110));
    members.emplace_back("sound/world/chime.wav", tone(880));
    members.emplace_back("sound/world/spark1.wav", tone(1760));
    members.emplace_back("sound/misc/talk1.wav", tone(440));
    // The sounds of the moving brushes. A platform's start sound outlasts a
    // short ride, as the game's does.
    members.emplace_back("sound/doors/dr1_strt.wav", tone(220));
    members.emplace_back("sound/doors/dr1_end.wav", tone(165));
    members.emplace_back("sound/plats/pt1_strt.wav", tone(196, 1.5));
    members.emplace_back("sound/plats/pt1_mid.wav", tone(147));
    members.emplace_back("sound/plats/pt1_end.wav", tone(131));
    members.emplace_back("sound/switches/butn2.wav", tone(660, 0.2));
    members.emplace_back("sound/world/mov_watr.wav", tone(98));
    members.emplace_back("sound/world/stp_watr.wav", tone(82));
    return members;
}

std::string buildSampleArchive() { return buildPak(sampleArchiveMembers()); }

void setUpPackJob(ConversionJob& job, const std::string& pak, const std::string& world)
{
    job.inputFileName = pak;
    job.inputPack = std::make_unique<PakArchive>(job.inputFileName);
    job.primaryPackName = job.inputFileName;
    std::filesystem::create_directories(std::filesystem::path(world).parent_path());
    job.outputFileName = world;
}

void setUpSampleJob(ConversionJob& job, const std::string& folder)
{
    writeFile(folder + "/sample.pak", buildSampleArchive());
    setUpPackJob(job, folder + "/sample.pak", folder + "/out/sample.wrl");
}

} // namespace brushlight::test
