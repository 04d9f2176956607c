/*
 * Turns a func_explosive entity into a PROTO instance wrapped around its brush geometry. Writing
 * repeats the validation, makes sure of a node id, then opens the node, adds its fields and closes
 * it with the geometry.
 */
#include "entities/Explosives.h"

#include "entities/EmbeddedProtos.h"
#include "entities/EntityContext.h"
#include "entities/EntityDriver.h"
#include "entities/MoverHelpers.h"
#include "vrml/ProtoText.h"
#include "vrml/VrmlWriter.h"

namespace brushlight {

namespace {

// spawnflags bit: the brush first appears when triggered.
constexpr std::int32_t kTriggerSpawn = 1;

} // namespace

void writeExplosiveProto(VrmlWriter& writer)
{
    writeProtoText(writer, kExplosiveProto);
}

bool validateExplosive(ConversionEntry& entry, EntityContext& context)
{
    return hasUsableSubmodel(context.map, entry) && (entry.isTarget || !(entry.spawnflags & kTriggerSpawn));
}

void writeExplosive(ConversionEntry& entry, EntityContext& context, VrmlWriter& w)
{
    if (!validateExplosive(entry, context))
        return;
    // The DEF name and the touch route below both need a non-zero id.
    ensureNodeId(w, entry);
    w.requireProto(writeExplosiveProto);
    beginSubmodelInstance(w, entry.nodeId, "Explosive", entry.submodel);
    if (entry.spawnflags & kTriggerSpawn)
        w.putText("choice 1\n");
    // This bracket stays open until endSubmodelInstance closes it after the geometry. The sensor
    // goes inside it because a TouchSensor reacts to its sibling geometry.
    w.putText("children [\n");
    if (!entry.isTarget) {
        // Nothing triggers it: a click makes it explode.
        const std::int32_t touchId = w.newNodeId();
        w.defName(touchId).putText("TouchSensor {\n}\n");
        w.addRoute(touchId, entry.nodeId, "touchTime", "input");
    }
    endSubmodelInstance(w, context.job, entry.submodel);
}

} // namespace brushlight
