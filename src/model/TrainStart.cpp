/*
 * Finds a train's first path corner by name and turns a corner's origin into the drawing offset.
 */
#include "model/TrainStart.h"

#include "input/Entity.h"
#include "input/EntityList.h"

#include <cstring>

namespace brushlight {

Vec3 trainStartOffset(const BspModel& model, const Vec3& firstCorner)
{
    // A corner at x 164 and mins at 100 give 64.
    return Vec3{firstCorner[0] - model.mins[0], firstCorner[1] - model.mins[1], firstCorner[2] - model.mins[2]};
}

const Entity* firstPathCorner(const EntityList& entities, const Entity& train, Vec3& cornerOrigin)
{
    const char* target = train.value("target");
    if (!target)
        return nullptr;
    for (const Entity& entity : entities) {
        const char* name = entity.value("targetname");
        if (!name || std::strcmp(name, target) != 0)
            continue;
        // The first name match decides: an unfit one ends the search and leaves cornerOrigin
        // unchanged.
        Vec3 origin{0, 0, 0};
        if (std::strcmp(entity.classname, "path_corner") != 0 || !entity.getOrigin(origin))
            return nullptr;
        cornerOrigin = origin;
        return &entity;
    }
    return nullptr;
}

} // namespace brushlight
