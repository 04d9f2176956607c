#pragma once
// An entity's facing as a glTF node's rotation.
//
// The game's angles are pitch, yaw and roll in degrees ("angles" "p y r", or
// "angle" "y" for the yaw alone): the entity turns by roll about its forward
// axis (map x), then by pitch about its y axis (a positive pitch tilts the
// forward axis down), then by yaw about the map's z axis, so that its forward
// axis is the game's direction (cos p cos y, cos p sin y, -sin p). The angles
// (0, -1, 0) and (0, -2, 0) ("angle" -1 and -2) are the game's up and down
// for movers: they face straight up (pitch -90) and straight down (pitch 90).
//
// In glTF axes (x = -map y, y = map z, z = -map x) that is yaw about +Y,
// pitch about -X and roll about -Z: the node's -Z axis is the entity's
// forward direction, as a glTF camera looks.

#include "input/BspTypes.h"

namespace brushlight {

class Entity;

// The entity's angles as the game reads them: "angles" when it holds three
// numbers, else (0, "angle", 0); up and down as above. False when the entity
// has neither key, or every angle is 0.
bool entityAngles(const Entity& entity, Vec3& pitchYawRoll);

// The unit quaternion (x, y, z, w) of pitch, yaw, roll (degrees) in glTF axes.
void gltfRotation(const Vec3& pitchYawRoll, float quaternion[4]);

} // namespace brushlight
