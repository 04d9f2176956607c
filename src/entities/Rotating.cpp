/*
 * Writes a rotating brush as a Rotating instance whose fields describe one full turn per cycle
 * about its model origin. writeRotating repeats the submodel check, shifts the writer's centre,
 * writes the fields and then the geometry, and puts the centre back for whatever is written next.
 * The shift has to cover both the center field and the geometry, or the brush would turn about a
 * point apart from itself.
 */
#include "entities/Rotating.h"

#include "entities/EmbeddedProtos.h"
#include "entities/EntityContext.h"
#include "entities/EntityDriver.h"
#include "entities/MoverHelpers.h"
#include "input/Entity.h"
#include "model/MapModel.h"
#include "vrml/ProtoText.h"
#include "vrml/VrmlWriter.h"

namespace brushlight {

namespace {

// spawnflags bits of a rotating brush.
constexpr std::int32_t kStartOn = 1;
constexpr std::int32_t kReverse = 2;
constexpr std::int32_t kAboutX = 4;
constexpr std::int32_t kAboutY = 8;

} // namespace

void writeRotatingProto(VrmlWriter& writer)
{
    writeProtoText(writer, kRotatingProto);
}

void writeRotating(ConversionEntry& entry, EntityContext& context, VrmlWriter& w)
{
    if (!validateMover(entry, context))
        return;
    const Entity& entity = *entry.entity;
    const BspModel& model = context.map.models[entry.submodel];
    // Its geometry is stored around its origin point: put it back there.
    Vec3 origin{0, 0, 0};
    if (entity.getOrigin(origin))
        offsetCentre(w, origin);

    w.requireProto(writeRotatingProto);
    beginSubmodelInstance(w, entry.nodeId, "Rotating", entry.submodel);
    w.putText("center ").putPosition(Vec3{model.origin[0], model.origin[1], model.origin[2]}).putText("\n");
    if (!(entry.spawnflags & kStartOn))
        w.putText("disabled 1\n");
    // Degrees per second: one turn in 360 / speed seconds.
    w.putText("cycle ").putNumber(cycleTime(360.0 / moverSpeed(entry, 100.0f))).putText("\n");
    const Vec3 axis =
        rotationAxis(w, entry.spawnflags & kReverse, entry.spawnflags & kAboutX, entry.spawnflags & kAboutY);
    // Five keys a quarter turn apart, from 0 to 2 pi. VRML interpolates orientations the shorter
    // way round, so a single step from 0 to 2 pi would show no turn.
    w.putText("range [");
    for (int i = 0; i <= 4; ++i)
        w.putVector(axis).putChar(' ').putNumber(i * 3.141592653589793 * 0.5).putText(i < 4 ? ", " : "]\n");
    writeSubmodelChildren(w, context.job, entry.submodel);
    restoreCentre(w);
}

} // namespace brushlight
