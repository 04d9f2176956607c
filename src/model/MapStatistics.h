#pragma once
// The statistics the map information view shows for a loaded map: thirteen
// rows of a label and its value, in display order. The desktop program's map
// information dialog and the command line's --info print the same rows.

#include <string>
#include <utility>
#include <vector>

namespace brushlight {

class MapModel;

// The rows "Title:", "File name:", "Models:", "Faces:", "Vertexes:",
// "Textures:", "Light sources:", "Coop. viewpoints:", "Death. viewpoints:",
// "Monsters:", "Items:", "Secret places:" and "World size:", each with its
// value as text.
std::vector<std::pair<std::string, std::string>> mapStatistics(const MapModel& map);

} // namespace brushlight
