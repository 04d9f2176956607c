#pragma once
// The sky a map shows, decided once for every reader of it: the world's
// Background node, the extraction of the six sky faces and the conversion's
// preparation. It is the worldspawn's "sky" value; a worldspawn that names no
// sky (no "sky" key, or an empty one) shows the game's default sky "unit1_",
// as the game does for it.
//
//   if (const std::optional<MapSky> sky = mapSky(map))
//       face "up" is skyFaceName(sky->name, "up") (+ ".tga" in the archive,
//       + ".jpg" beside the world); sky->isDefault: the map named none

#include <optional>
#include <string>
#include <string_view>

namespace brushlight {

class BspFile;

inline constexpr const char* kDefaultSky = "unit1_";

struct MapSky {
    std::string name;       // as the map writes it (or kDefaultSky)
    bool isDefault = false; // the map names no sky; name is kDefaultSky
};

// None when the map has no worldspawn entity (there is no world to show a sky over).
std::optional<MapSky> mapSky(const BspFile& map);

// The resource name of one face of a sky, without its extension: "env/",
// the sky's name and the face suffix (one of kSkyFaces, SkyConverter.h).
std::string skyFaceName(std::string_view sky, std::string_view face);

} // namespace brushlight
