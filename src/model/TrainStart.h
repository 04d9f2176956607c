#pragma once
// Where a func_train stands when the map starts: the game moves the train so
// that the smallest corner of its brush model's box (mins) sits at the origin
// of its first path_corner. The VRML world's trains and the glTF file's
// train nodes both start there.

#include "input/BspTypes.h"

namespace brushlight {

class Entity;
class EntityList;

// The offset to draw the brush model by (map units): the first corner's
// origin minus the model's mins.
Vec3 trainStartOffset(const BspModel& model, const Vec3& firstCorner);

// The first path corner of a train in the map's entity list: the first
// entity whose "targetname" equals the train's "target", when that entity is
// a path_corner with a usable origin (written to cornerOrigin). Null when the
// train targets nothing or its first target is no such corner.
const Entity* firstPathCorner(const EntityList& entities, const Entity& train, Vec3& cornerOrigin);

} // namespace brushlight
