#include "entities/Speakers.h"

#include "entities/EntityContext.h"
#include "extract/SoundList.h"
#include "input/Entity.h"
#include "job/ConversionJob.h"
#include "vrml/ResourceUrl.h"
#include "vrml/VrmlWriter.h"

namespace brushlight {

namespace {

// spawnflags bits of a speaker.
constexpr std::int32_t kLoopingOn = 1;
constexpr std::int32_t kLoopingOff = 2;

// An attenuation of -1: heard everywhere at full level.
constexpr std::int32_t kNoAttenuation = -1;

// The proximity box that plays the sound, and the Sound node's fields up to
// its source, of the positioned speakers. The largest audible distance is 400
// map units, the full-level distance 40; the box spans the audible range on
// either side. priority is the extra line after intensity (empty: none).
void writePositionedSound(VrmlWriter& writer, const char* priority)
{
    const float largest = writer.scale * 400.0f;
    const float full = writer.scale * 40.0f;
    const float edge = largest + largest;
    writer.putText("DEF PS ProximitySensor {\n"
                   "center IS location\n"
                   "size ")
        .putNumber(edge)
        .putChar(' ')
        .putNumber(edge)
        .putChar(' ')
        .putNumber(edge)
        .putText("\n"
                 "}\n"
                 "Sound {\n"
                 "location IS location\n"
                 "intensity IS intensity\n")
        .putText(priority);
    if (!writer.stereo)
        writer.putText("spatialize FALSE\n");
    writer.putText("maxBack ").putNumber(largest).putText("\nmaxFront ").putNumber(largest);
    writer.putText("\nminBack ").putNumber(full).putText("\nminFront ").putNumber(full).putText("\n");
    writer.putText("source DEF AC AudioClip {\n"
                   "url IS url\n"
                   "}\n"
                   "}\n");
}

} // namespace

void writeSimpleSpeakerProto(VrmlWriter& writer)
{
    writer.putText("PROTO SimpleSpeaker [\n"
                   "field SFVec3f location 0 0 0\n"
                   "field SFFloat intensity 1\n"
                   "field MFString url []\n"
                   "]{\n"
                   "Group {\n"
                   "children [\n");
    writePositionedSound(writer, "");
    writer.putText("]\n"
                   "}\n"
                   "ROUTE PS.isActive TO AC.loop\n"
                   "}\n");
}

void writeLocalSpeakerProto(VrmlWriter& writer)
{
    writer.putText("PROTO LocalSpeaker [\n"
                   "field SFVec3f location 0 0 0\n"
                   "field SFFloat intensity 1\n"
                   "field MFString url []\n"
                   "field SFBool start FALSE\n"
                   "field SFBool trigger FALSE\n"
                   "eventIn SFTime input\n"
                   "]{\n"
                   "Group {\n"
                   "children [\n");
    writePositionedSound(writer, "priority .6\n");
    writer.putText("DEF SC Script {\n"
                   "directOutput TRUE\n"
                   "field SFBool start IS start\n"
                   "field SFBool trigger IS trigger\n"
                   "field SFTime startTime 0\n"
                   "field SFNode ac USE AC\n"
                   "field SFNode ps USE PS\n"
                   "eventIn SFTime input IS input\n"
                   "eventIn SFBool onProxy\n"
                   "url \"javascript:\n"
                   "function input (val) {\n"
                   "if (trigger) {\n"
                   "start = !start;\n"
                   "ac.loop = start && ps.isActive;\n"
                   "}\n"
                   "else if (!ac.isActive && ps.isActive)\n"
                   "\tac.startTime = val;\n"
                   "else\n"
                   "\tstartTime = val;\n"
                   "}\n"
                   "function onProxy (val, ts) {\n"
                   "if (trigger)\n"
                   "\tac.loop = start && val;\n"
                   "else if (val && !ac.isActive && startTime > 0) {\n"
                   "ac.startTime = ts;\n"
                   "startTime = 0;\n"
                   "}\n"
                   "}\"\n"
                   "}\n"
                   "]\n"
                   "}\n"
                   "ROUTE PS.isActive TO SC.onProxy\n"
                   "}\n");
}

void writeWorldSpeakerProto(VrmlWriter& writer)
{
    writer.putText("PROTO WorldSpeaker [\n"
                   "field SFFloat intensity 1\n"
                   "field MFString url []\n"
                   "field SFBool start FALSE\n"
                   "field SFBool trigger FALSE\n"
                   "eventIn SFTime input\n"
                   "]{\n"
                   "Group {\n"
                   "children [\n"
                   "Sound {\n"
                   "intensity IS intensity\n"
                   "priority .3\n"
                   "maxBack 10000\n"
                   "maxFront 10000\n"
                   "minBack 10000\n"
                   "minFront 10000\n"
                   "spatialize FALSE\n"
                   "source DEF AC AudioClip {\n"
                   "loop IS start\n"
                   "url IS url\n"
                   "}\n"
                   "}\n"
                   "Script {\n"
                   "directOutput TRUE\n"
                   "field SFBool trigger IS trigger\n"
                   "field SFNode ac USE AC\n"
                   "eventIn SFTime input IS input\n"
                   "url \"javascript:\n"
                   "function input (val) {\n"
                   "if (trigger)\n"
                   "\tac.loop = !ac.loop;\n"
                   "else if (!ac.isActive)\n"
                   "\tac.startTime = val;\n"
                   "}\"\n"
                   "}\n"
                   "]\n"
                   "}\n"
                   "}\n");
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
    writer.putText("url ").putString(resourceUrl(soundFileName(noise))).putText("\n");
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
