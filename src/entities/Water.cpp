/*
 * Writes a water volume as an instance of the Door PROTO, reusing the doors' range, cycle and
 * speaker helpers with water's own defaults. The instance's fields come first, then the submodel's
 * geometry, and last the optional speaker.
 */
#include "entities/Water.h"

#include "entities/Doors.h"
#include "entities/EntityContext.h"
#include "entities/EntityDriver.h"
#include "entities/MoverHelpers.h"
#include "input/Entity.h"
#include "job/ConversionJob.h"
#include "vrml/VrmlWriter.h"

#include <utility>

namespace brushlight {

namespace {

// spawnflags bit: the ends of the range are exchanged.
constexpr std::int32_t kStartOpen = 1;

} // namespace

void writeWater(ConversionEntry& entry, EntityContext& context, VrmlWriter& w)
{
    if (!validateMover(entry, context))
        return;
    ConversionJob& job = context.job;
    const Entity& entity = *entry.entity;
    w.requireProto(writeDoorProto);
    beginSubmodelInstance(w, entry.nodeId, "Door", entry.submodel);
    // By default the water stays where an input moved it, until the next.
    float wait = -1.0f;
    entity.getFloat("wait", wait);
    w.putText("wait ").putNumber(wait).putText("\n");
    if (wait < 0)
        w.putText("toggle TRUE\n");
    MoveRange range = moveRange(context.map, entry, 25.0f, 0.0f);
    // The ends must be exchanged before the range line is written: its first vector is the rest
    // position, so flag 1 makes the water rest where it would otherwise move to.
    if (entry.spawnflags & kStartOpen)
        std::swap(range.rest, range.moved);
    w.putText("cycle ").putNumber(cycleTime(range.cycle)).putText("\nrange [").putVector(range.rest);
    w.putText(", ").putVector(range.moved).putText("]\n");
    writeSubmodelChildren(w, job, entry.submodel);

    std::int32_t sounds = 0;
    // Team followers write no speaker. Sounds 1 and 2 choose the same two files, and other values
    // stay silent.
    if (job.doSounds && job.doModelSnds && !entry.isTeamFollower && entity.getInt("sounds", sounds)
        && (sounds == 1 || sounds == 2))
        writeDoorSpeaker(w, job, entry.nodeId, teamBounds(context.map, entry).center, "world/mov_watr.wav",
                         "world/stp_watr.wav");
}

} // namespace brushlight
