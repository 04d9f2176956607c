/*
 * Reads an entity's angles and turns them into a glTF rotation. entityAngles cleans up the input
 * and tells whether there is a turn at all; gltfRotation composes three single-axis turns as
 * quaternions.
 */
#include "gltf/EntityRotation.h"

#include "input/Entity.h"

#include <cmath>

namespace brushlight {

namespace {

struct Quaternion {
    double x, y, z, w;
};

// The Hamilton product: a * b turns by b first and then by a, so the order of the factors matters.
Quaternion operator*(const Quaternion& a, const Quaternion& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The turn by `degrees` about a unit axis.
Quaternion turn(double ax, double ay, double az, float degrees)
{
    const double half = degreesToRadians(degrees) * 0.5;
    const double s = std::sin(half);
    return {ax * s, ay * s, az * s, std::cos(half)};
}

} // namespace

bool entityAngles(const Entity& entity, Vec3& angles)
{
    Vec3 read{0, 0, 0};
    if (!entity.getVector("angles", read)) {
        // Zeroed again, so the fallback does not depend on what the failed read left behind.
        read = Vec3{0, 0, 0};
        if (!entity.getFloat("angle", read[1]))
            return false;
    }
    if (read[0] == 0 && read[2] == 0 && (read[1] == -1 || read[1] == -2))
        read = Vec3{read[1] == -1 ? -90.0f : 90.0f, 0, 0};
    // NaN and infinite angles count as 0 and so reach neither the caller nor the test for a turn.
    for (float& a : read)
        if (!std::isfinite(a))
            a = 0;
    angles = read;
    return angles[0] != 0 || angles[1] != 0 || angles[2] != 0;
}

void gltfRotation(const Vec3& angles, float quaternion[4])
{
    // Yaw about +Y, then (inside it) pitch about -X, then roll about -Z.
    Quaternion q = turn(0, 1, 0, angles[1]) * turn(-1, 0, 0, angles[0]) * turn(0, 0, -1, angles[2]);
    const double length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > 0)
        q = {q.x / length, q.y / length, q.z / length, q.w / length};
    else
        q = {0, 0, 0, 1};
    quaternion[0] = static_cast<float>(q.x);
    quaternion[1] = static_cast<float>(q.y);
    quaternion[2] = static_cast<float>(q.z);
    quaternion[3] = static_cast<float>(q.w);
}

} // namespace brushlight
