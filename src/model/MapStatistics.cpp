#include "model/MapStatistics.h"

#include "base/MapText.h"
#include "model/MapModel.h"

#include <limits>
#include <string>

namespace brushlight {

namespace {

// The extent of the bounds along one axis, rounded to the nearest unit. The
// vertexes come from the file: an extent beyond the int range (huge or
// infinite coordinates) shows as the largest int, one that is not a number
// (a NaN coordinate) as 0, instead of an undefined conversion.
int extent(const MapModel& map, int axis)
{
    const double value = static_cast<double>(map.maxs[axis] - map.mins[axis]) + 0.5;
    if (!(value > std::numeric_limits<int>::min() - 1.0))
        return value < 0 ? std::numeric_limits<int>::min() : 0;
    if (value >= std::numeric_limits<int>::max() + 1.0)
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

} // namespace

std::vector<std::pair<std::string, std::string>> mapStatistics(const MapModel& map)
{
    const char* title = map.mapTitle();
    const int items = map.countEntitiesByPrefix("item") + map.countEntitiesByPrefix("ammo")
        + map.countEntitiesByPrefix("weapon") + map.countEntitiesByPrefix("misc");
    const std::string size = std::to_string(extent(map, 0)) + " x " + std::to_string(extent(map, 1)) + " x "
        + std::to_string(extent(map, 2));
    return {
        {"Title:", title ? decodeMapText(title) : ""},
        {"File name:", map.sourceName},
        {"Models:", std::to_string(map.models.count())},
        {"Faces:", std::to_string(map.faces.count())},
        {"Vertexes:", std::to_string(map.vertexes.count())},
        {"Textures:", std::to_string(map.textureCount())},
        {"Light sources:", std::to_string(map.countEntities("light"))},
        // Starts with a "targetname" are destinations of teleports and level
        // changes, not places where a player begins.
        {"Coop. viewpoints:", std::to_string(map.countEntities("info_player_coop", "targetname"))},
        {"Death. viewpoints:", std::to_string(map.countEntities("info_player_deathmatch", "targetname"))},
        {"Monsters:", std::to_string(map.countEntitiesByPrefix("monster"))},
        {"Items:", std::to_string(items)},
        {"Secret places:", std::to_string(map.countEntities("target_secret"))},
        {"World size:", size},
    };
}

} // namespace brushlight
