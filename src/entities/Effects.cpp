#include "entities/Effects.h"

#include "entities/EmbeddedProtos.h"
#include "entities/EntityContext.h"
#include "entities/EntityConverter.h"
#include "extract/SoundList.h"
#include "input/Entity.h"
#include "input/FaceGeometry.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "vrml/ProtoText.h"
#include "vrml/VrmlWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brushlight {

namespace {

constexpr const char* kSparkSound = "world/spark1.wav";

// Splashes of this many points share one colour list per file.
constexpr std::int32_t kDefaultSplashCount = 32;
// More points than this make a world that no browser shows well; a larger
// (or a negative) count from the map is held to the range.
constexpr std::int32_t kMaxSplashCount = 1024;
// The "sounds" value of sparks, the only splash kind converted.
constexpr std::int32_t kSparks = 1;
// Palette entries 222 .. 229 colour the sparks.
constexpr int kSparkColors = 222;

// spawnflags bits of a laser.
constexpr std::int32_t kLaserStartOn = 1;
constexpr std::int32_t kLaserFat = 64;

// The colour sets of a laser by spawnflags bit, each four palette indices.
struct LaserColors {
    std::int32_t bit;
    std::uint8_t index[4];
};
constexpr LaserColors kLaserColors[] = {
    {2, {240, 240, 242, 242}},  // red
    {4, {211, 210, 209, 208}},  // green
    {8, {241, 241, 243, 243}},  // blue
    {16, {223, 222, 221, 220}}, // yellow
    {32, {227, 226, 225, 224}}, // orange
};
constexpr std::uint8_t kNoLaserColor[4] = {0, 0, 0, 0};

// The colour of a palette entry as three numbers 0 .. 1 (the writer's
// precision is 2 while colours are written).
void putPaletteColor(VrmlWriter& writer, const Palette& palette, int index)
{
    constexpr float kByteToUnit = 0.003921568859368563f;
    for (int c = 0; c < 3; ++c) {
        if (c > 0)
            writer.putChar(' ');
        writer.putNumber(palette[static_cast<std::size_t>(index) * 3 + c] * kByteToUnit);
    }
}

// Pseudo-random integers 0 .. 32767 of the classic linear congruential kind;
// each splash seeds its own, so the same map gives the same colours.
class SplashRandom {
public:
    explicit SplashRandom(std::uint32_t seed) : state_(seed) {}
    int next()
    {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    std::uint32_t state_;
};

// count colours of the spark entries, eight to a line.
void writeSplashColors(VrmlWriter& writer, const Palette& palette, std::int32_t count, std::uint32_t seed)
{
    SplashRandom random(seed);
    writer.putText("Color {\ncolor [\n");
    if (count <= 0)
        writer.putText("\n]\n");
    for (std::int32_t n = count; n >= 1; --n) {
        const int i = random.next() * 8 / 32768;
        putPaletteColor(writer, palette, kSparkColors + i);
        writer.putText(n == 1 ? "\n]\n" : n % 8 == 1 ? ",\n" : ", ");
    }
    writer.putText("}\n");
}

void writeSplashText(VrmlWriter& writer, bool withSound)
{
    const float c = writer.scale * 1.5f * 0.2f;
    writeProtoText(writer, kSplashProto,
                   {{"SOUND", withSound}, {"MONO", !writer.stereo}, {"LOUDEST", writer.scale * 200.0f},
                    {"FULL", writer.scale * 40.0f}, {"SPREAD", c * 4}, {"JITTER", c * 10}, {"FALL", c * 9}});
}

// Where a laser's beam ends: at the origin of its first target, or the middle
// of that target's brush model, or where its ray along "angle" meets the
// world (100 units when it meets nothing).
Vec3 beamEnd(const MapModel& map, const ConversionEntry& entry, const Vec3& origin)
{
    if (entry.targets && entry.targets[0]) {
        const ConversionEntry& target = *entry.targets[0];
        Vec3 end{0, 0, 0};
        if (target.entity->getOrigin(end))
            return end;
        const std::int32_t model = target.submodel < map.models.count() ? target.submodel : 0;
        if (model >= map.models.count())
            return origin;
        const BspModel& m = map.models[model];
        for (int i = 0; i < 3; ++i)
            end[i] = (m.mins[i] + m.maxs[i]) * 0.5f + m.origin[i];
        return end;
    }
    const Vec3 direction = entry.entity->angleDirection();
    float t = 100;
    traceWorld(map, origin, direction, t);
    return {origin[0] + t * direction[0], origin[1] + t * direction[1], origin[2] + t * direction[2]};
}

struct Beam {
    Vec3 middle;
    Vec3 unit; // along the beam, in map axes
    float length;
};

// The beam from the laser to its end; false when it has no length (it aims at itself).
bool laserBeam(const MapModel& map, const ConversionEntry& entry, Beam& beam)
{
    Vec3 origin{0, 0, 0};
    entry.entity->getOrigin(origin);
    const Vec3 end = beamEnd(map, entry, origin);
    Vec3 along;
    for (int i = 0; i < 3; ++i) {
        along[i] = end[i] - origin[i];
        beam.middle[i] = (origin[i] + end[i]) * 0.5f;
    }
    beam.length = std::sqrt(along[0] * along[0] + along[1] * along[1] + along[2] * along[2]);
    if (!(beam.length > 0) || !std::isfinite(beam.length))
        return false;
    for (int i = 0; i < 3; ++i)
        beam.unit[i] = along[i] / beam.length;
    return true;
}

} // namespace

void writeSplashProto(VrmlWriter& writer) { writeSplashText(writer, false); }
void writeSplashSoundProto(VrmlWriter& writer) { writeSplashText(writer, true); }

void writeLaserProto(VrmlWriter& writer)
{
    writeProtoText(writer, kLaserProto, {{"RADIUS", writer.scale * 2.0f}});
}

bool validateSplash(ConversionEntry& entry, EntityContext& context)
{
    std::int32_t sounds = 0;
    return entry.isTarget && context.job.palette && entry.entity->getInt("sounds", sounds) && sounds == kSparks;
}

void writeSplash(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer)
{
    if (!validateSplash(entry, context))
        return;
    const Entity& entity = *entry.entity;
    ConversionJob& job = context.job;
    const bool withSound = job.doSounds && job.doModelSnds;
    // Divided by the scale, the direction comes out as a unit vector in VRML axes.
    Vec3 direction = entity.angleDirection();
    for (float& d : direction)
        d = d * (1.0f / writer.scale);
    Vec3 origin{0, 0, 0};
    entity.getOrigin(origin);
    std::int32_t count = kDefaultSplashCount;
    if (!entity.getInt("count", count))
        count = kDefaultSplashCount;
    count = std::clamp(count, 0, kMaxSplashCount);

    writer.requireProto(withSound ? writeSplashSoundProto : writeSplashProto).defName(entry.nodeId);
    writer.putText("Splash {\nlocation ").putPosition(origin).putText("\ndirection ").putVector(direction);
    writer.putText("\n");
    if (count != kDefaultSplashCount)
        writer.putText("count ").putInt(count).putText("\n");
    writer.putText("color ");
    writer.precision = 2;
    const std::uint32_t seed = static_cast<std::uint32_t>(entry.nodeId);
    if (count != kDefaultSplashCount) {
        writeSplashColors(writer, *job.palette, count, seed);
    } else if (context.splashColorId != 0) {
        writer.useName(context.splashColorId);
    } else {
        context.splashColorId = writer.newNodeId();
        writer.defName(context.splashColorId);
        writeSplashColors(writer, *job.palette, count, seed);
    }
    writer.putText("}\n");
    writer.precision = 4;
    if (withSound)
        addSound(job, kSparkSound);
}

bool validateLaser(ConversionEntry& entry, EntityContext& context)
{
    const bool startsOn = (entry.spawnflags & kLaserStartOn) != 0;
    if ((!entry.isTarget && !startsOn) || !context.job.palette)
        return false;
    // It aims at something that is not converted.
    if (!(entry.targets && entry.targets[0]) && entry.entity->value("target"))
        return false;
    Beam beam;
    return laserBeam(context.map, entry, beam);
}

void writeLaser(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer)
{
    if (!validateLaser(entry, context))
        return;
    Beam beam;
    laserBeam(context.map, entry, beam);
    const Vec3& n = beam.unit;
    const float horizontal = std::sqrt(n[0] * n[0] + n[1] * n[1]);
    writer.requireProto(writeLaserProto).defName(entry.nodeId).putText("Laser {\nlocation ");
    writer.putPosition(beam.middle).putText("\nlength ").putNumber(writer.scale * beam.length).putText("\n");
    if (horizontal > 0.000001f) {
        // The cylinder's axis (VRML +Y) turned about the horizontal axis
        // across the beam by the angle between up and the beam.
        const float toUnit = 1.0f / (writer.scale * horizontal);
        const Vec3 axis{-n[1] * toUnit, n[0] * toUnit, 0};
        writer.putText("rotation ").putVector(axis).putChar(' ').putNumber(std::atan2(horizontal, n[2]));
        writer.putText("\n");
    }
    if (entry.spawnflags & kLaserFat)
        writer.putText("radius ").putNumber(writer.scale * 8.0f).putText("\n");

    const std::uint8_t* colors = kNoLaserColor;
    for (const LaserColors& set : kLaserColors) {
        if (entry.spawnflags & set.bit) {
            colors = set.index;
            break;
        }
    }
    writer.putText("colors [");
    writer.precision = 2;
    constexpr int kOrder[5] = {0, 1, 2, 3, 0};
    for (int k = 0; k < 5; ++k) {
        putPaletteColor(writer, *context.job.palette, colors[kOrder[k]]);
        writer.putText(k < 4 ? ", " : "]\n");
    }
    writer.precision = 4;
    if (!(entry.spawnflags & kLaserStartOn))
        writer.putText("enabled FALSE\n");
    writer.putText("}\n");
    // The laser only aims at its target: no route goes there.
    entry.targets = nullptr;
}

} // namespace brushlight
