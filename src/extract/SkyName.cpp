/*
 * Looks up the sky a map names on its worldspawn entity, treating an empty value like an absent
 * key, and joins sky and face into a resource name.
 */
#include "extract/SkyName.h"

#include "input/BspFile.h"
#include "input/Entity.h"

namespace brushlight {

std::optional<MapSky> mapSky(const BspFile& map)
{
    const Entity* world = map.findEntity("worldspawn");
    if (!world)
        return std::nullopt;
    const char* sky = world->value("sky");
    if (!sky || !*sky)
        return MapSky{kDefaultSky, true};
    return MapSky{sky, false};
}

std::string skyFaceName(std::string_view sky, std::string_view face)
{
    std::string name = "env/";
    name.append(sky).append(face);
    return name;
}

} // namespace brushlight
