#include "entities/Platforms.h"

#include "entities/EmbeddedProtos.h"
#include "entities/EntityContext.h"
#include "entities/EntityDriver.h"
#include "entities/MoverHelpers.h"
#include "extract/SoundList.h"
#include "input/Entity.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "vrml/ProtoText.h"
#include "vrml/VrmlWriter.h"

#include <cmath>

namespace brushlight {

namespace {

// spawnflags bit: the sensor reaches only 8 units above the platform's floor.
constexpr std::int32_t kLowTrigger = 1;

// How far the sensor box reaches above its top (map units).
constexpr float kReach = 55.0f;

} // namespace

void writePlatProto(VrmlWriter& writer)
{
    writeProtoText(writer, kPlatProto);
}

void writePlatSpeakerProto(VrmlWriter& writer)
{
    writeMoverSpeakerProto(writer, kPlatSpeakerProto, 500.0f, 150.0f);
}

void writePlat(ConversionEntry& entry, EntityContext& context, VrmlWriter& w)
{
    if (!validateMover(entry, context))
        return;
    ConversionJob& job = context.job;
    const Entity& entity = *entry.entity;
    const BspModel& model = context.map.models[entry.submodel];

    const bool speakerWanted = job.doSounds && job.doModelSnds && !entry.isTeamFollower;
    if (speakerWanted)
        ensureNodeId(w, entry);

    // The speed key is ten times the speed of the ride.
    const float speed = moverSpeed(entry, 200.0f) * 0.1f;
    float lip = 8.0f;
    entity.getFloat("lip", lip);
    float height = (model.maxs[2] - model.mins[2]) - lip;
    entity.getFloat("height", height);
    const Vec3 top{model.origin[0], model.origin[1], model.origin[2]};
    const Vec3 bottom{top[0], top[1], top[2] - height};

    // The sensor over the platform's footprint, a little inside its edges
    // when it is wide enough, from its lowest floor to above its top.
    Vec3 lo{model.mins[0], model.mins[1], model.mins[2]};
    Vec3 hi{model.maxs[0], model.maxs[1], model.maxs[2]};
    const float inset = 25.0f - 0.25f / w.scale;
    for (int i = 0; i < 2; ++i)
        if (hi[i] - lo[i] > 2 * inset) {
            lo[i] += inset;
            hi[i] -= inset;
        }
    lo[2] = hi[2] - (height + lip);
    if (entry.spawnflags & kLowTrigger)
        hi[2] = lo[2] + 8;
    hi[2] += kReach;
    Vec3 center, size;
    for (int i = 0; i < 3; ++i) {
        center[i] = (lo[i] + hi[i]) * 0.5f;
        size[i] = hi[i] - lo[i];
    }

    w.requireProto(writePlatProto);
    beginSubmodelInstance(w, entry.nodeId, "Plat", entry.submodel);
    w.putText("center ").putPosition(center).putText("\nsize ").putSize(size);
    w.putText("\ncycle ").putNumber(cycleTime(std::fabs(height) / speed));
    w.putText("\nrange [").putVector(top).putText(", ").putVector(bottom).putText("]\n");
    if (entry.isTarget)
        w.putText("inTop TRUE\n");
    writeSubmodelChildren(w, job, entry.submodel);

    if (speakerWanted) {
        const std::int32_t speakerId = w.newNodeId();
        w.requireProto(writePlatSpeakerProto);
        w.defName(speakerId).putText("PlatSpeaker {\nlocation ").putPosition(center).putText("\n}\n");
        w.addRoute(entry.nodeId, speakerId, "isActive", "activate");
        for (const char* sound : {"plats/pt1_strt.wav", "plats/pt1_mid.wav", "plats/pt1_end.wav"})
            addSound(job, sound);
    }
}

} // namespace brushlight
