/*
 * Writes a brush entity as a motionless Group around its submodel's geometry. For two rotating
 * classes the writer's centre is shifted by the entity's origin while the geometry goes out, and
 * is put back afterwards. With animation on, the class is then logged as unsupported.
 */
#include "entities/StaticSubmodel.h"

#include "base/MapText.h"
#include "entities/EntityContext.h"
#include "entities/MoverHelpers.h"
#include "input/Entity.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "vrml/VrmlWriter.h"

#include <cstring>

namespace brushlight {

namespace {

// Classes whose geometry is stored relative to their "origin" point.
bool placedAtOrigin(const char* classname)
{
    return std::strcmp(classname, "func_rotating") == 0 || std::strcmp(classname, "func_door_rotating") == 0;
}

} // namespace

bool validateStaticSubmodel(ConversionEntry& entry, EntityContext& context)
{
    return hasUsableSubmodel(context.map, entry);
}

void writeStaticSubmodel(ConversionEntry& entry, EntityContext& context, VrmlWriter& writer)
{
    if (!validateStaticSubmodel(entry, context))
        return;
    const Entity& entity = *entry.entity;
    ConversionJob& job = context.job;

    beginSubmodelInstance(writer, 0, "Group", entry.submodel);
    Vec3 origin{0, 0, 0};
    // The Group line holds no position, so the shift need only come before the geometry. A
    // func_rotating with origin 64 0 0 lands 64 map units further along x; the same key on another
    // class changes nothing here.
    if (placedAtOrigin(entity.classname) && entity.getOrigin(origin))
        offsetCentre(writer, origin);
    writeSubmodelChildren(writer, job, entry.submodel);
    restoreCentre(writer);

    // With animation on, only a class without an animated converter gets here.
    if (job.doAnimation)
        job.log.beginEntry(kWarning)
            .appendText("Model ")
            .appendInt(entry.submodel)
            .appendText(": entity function '")
            .appendText(decodeMapText(entity.classname))
            .appendText("' is not supported.");
}

} // namespace brushlight
