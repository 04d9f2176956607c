#include "entities/Speakers.h"

#include "entities/EmbeddedProtos.h"
#include "entities/EntityContext.h"
#include "extract/SoundList.h"
#include "input/Entity.h"
#include "job/ConversionJob.h"
#include "vrml/ProtoText.h"
#include "vrml/ResourceUrl.h"
#include "vrml/VrmlWriter.h"

namespace brushlight {

namespace {

// spawnflags bits of a speaker.
constexpr std::int32_t kLoopingOn = 1;
constexpr std::int32_t kLoopingOff = 2;

// An attenuation of -1: heard everywhere at full level.
constexpr std::int32_t kNoAttenuation = -1;

// The positioned speakers' placeholders: the proximity box that plays the
// sound spans the largest audible distance, 400 map units, on either side;
// the full level reaches 40 map units; without stereo the sound is not
// spatialized.
void writePositionedSpeakerProto(VrmlWriter& writer, std::string_view text)
{
    const float largest = writer.scale * 400.0f;
    const float full = writer.scale * 40.0f;
    const float edge = largest + largest;
    writeProtoText(writer, text,
                   {{"EDGE", edge}, {"MAX", largest}, {"MIN", full},
                    {"MONO", !writer.stereo}});
}

} // namespace

void writeSimpleSpeakerProto(VrmlWriter& writer)
{
    writePositionedSpeakerProto(writer, kSimpleSpeakerProto);
}

void writeLocalSpeakerProto(VrmlWriter& writer)
{
    writePositionedSpeakerProto(writer, kLocalSpeakerProto);
}

void writeWorldSpeakerProto(VrmlWriter& writer)
{
    writeProtoText(writer, kWorldSpeakerProto);
}

namespace {

// The speaker's place: its "origin", or none for a speaker heard everywhere.
// False when it needs an origin and has no usable one.
bool speakerPlace(const Entity& entity, bool& everywhere, Vec3& origin)
{
    std::int32_t attenuation = 0;
    entity.getInt("attenuation", attenuation);
    everywhere = attenuation == kNoAttenuation;
    return everywhere || entity.getOrigin(origin);
}

} // namespace

bool validateSpeaker(ConversionEntry& entry, EntityContext& context)
{
    const ConversionJob& job = context.job;
    const Entity& entity = *entry.entity;
    if (!entry.isTarget) {
        // Nothing converted fires it: only a sound looping from the start plays.
        if (!job.doStaticSnds || entity.value("targetname") || !(entry.spawnflags & kLoopingOn))
            return false;
    } else if (!job.doAnimSnds) {
        return false;
    }
    if (!entity.value("noise"))
        return false;
    bool everywhere = false;
    Vec3 origin{0, 0, 0};
    return speakerPlace(entity, everywhere, origin);
}

void writeSpeaker(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer)
{
    if (!validateSpeaker(entry, context))
        return;
    const Entity& entity = *entry.entity;
    const bool targeted = entry.isTarget;
    const char* noise = entity.value("noise");
    bool everywhere = false;
    Vec3 origin{0, 0, 0};
    speakerPlace(entity, everywhere, origin);

    if (everywhere) {
        writer.requireProto(writeWorldSpeakerProto).defName(entry.nodeId).putText("WorldSpeaker {\n");
    } else {
        if (targeted)
            writer.requireProto(writeLocalSpeakerProto).defName(entry.nodeId).putText("LocalSpeaker {\n");
        else
            writer.requireProto(writeSimpleSpeakerProto).putText("SimpleSpeaker {\n");
        writer.putText("location ").putPosition(origin).putText("\n");
    }
    float volume = 1.0f;
    // An intensity lies between 0 and 1: a negative volume is silence.
    if (entity.getFloat("volume", volume) && volume < 1.0f)
        writer.putText("intensity ").putNumber(volume > 0.0f ? volume : 0.0f).putText("\n");
    // The sound name is map text: the url of the file the sound stage writes,
    // ".wav" included when the map leaves it out.
    writer.putText("url ").putString(extractedFileUrl(soundFileName(noise))).putText("\n");
    addSound(context.job, noise);
    if (targeted) {
        if (entry.spawnflags & kLoopingOn)
            writer.putText("start TRUE\n");
        if (entry.spawnflags & (kLoopingOn | kLoopingOff))
            writer.putText("trigger TRUE\n");
    } else if (everywhere) {
        // An untargeted speaker only converts when it loops from the start; a
        // world speaker's clip loops on "start", so it is started here.
        writer.putText("start TRUE\n");
    }
    writer.putText("}\n");
}

} // namespace brushlight
