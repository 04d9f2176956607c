/*
 * Turns a wall entity into a Wall PROTO instance or a plain Group, chosen by the three low
 * spawnflags bits. writeWall repeats validateWall's test, writes the node's opening, then hands
 * the submodel's geometry to writeSubmodelChildren.
 */
#include "entities/Walls.h"

#include "entities/EmbeddedProtos.h"
#include "entities/EntityContext.h"
#include "entities/EntityDriver.h"
#include "entities/MoverHelpers.h"
#include "vrml/ProtoText.h"
#include "vrml/VrmlWriter.h"

namespace brushlight {

namespace {

// spawnflags bits of a wall: any of them makes it switchable.
constexpr std::int32_t kTriggerSpawn = 1;
constexpr std::int32_t kToggle = 2;
constexpr std::int32_t kStartOn = 4;
constexpr std::int32_t kSwitchable = kTriggerSpawn | kToggle | kStartOn;

} // namespace

void writeWallProto(VrmlWriter& writer)
{
    writeProtoText(writer, kWallProto);
}

bool validateWall(ConversionEntry& entry, EntityContext& context)
{
    if (!hasUsableSubmodel(context.map, entry))
        return false;
    // Flags 1 or 3 without a targeter drop the wall; flags 4 to 7 show it from the start and flags
    // 0 are not switchable, so both stay.
    const bool hiddenForGood = (entry.spawnflags & kSwitchable) && !(entry.spawnflags & kStartOn) && !entry.isTarget;
    return !hiddenForGood;
}

void writeWall(ConversionEntry& entry, EntityContext& context, VrmlWriter& w)
{
    if (!validateWall(entry, context))
        return;
    if (entry.spawnflags & kSwitchable) {
        w.requireProto(writeWallProto);
        beginSubmodelInstance(w, entry.nodeId, "Wall", entry.submodel);
        // A wall that starts on writes neither field. Flags 1 write both lines, flags 3 the choice
        // alone.
        if (!(entry.spawnflags & kStartOn)) {
            w.putText("choice -1\n");
            if (!(entry.spawnflags & kToggle))
                w.putText("toggle FALSE\n");
        }
    } else {
        // A plain wall: nothing names it, so no route reaches it.
        entry.nodeId = 0;
        beginSubmodelInstance(w, 0, "Group", entry.submodel);
    }
    writeSubmodelChildren(w, context.job, entry.submodel);
}

} // namespace brushlight
