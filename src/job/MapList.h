#pragma once
// The maps of an input archive in the order the main dialog lists them: the
// members matching "maps/*.bsp", each with the title from its entity lump
// ("<Untitled>" when it has none), sorted by that text. The first entry is
// the map converted when none is named.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brushlight {

class PakArchive;

struct MapListEntry {
    std::string member; // the member name, e.g. maps/base1.bsp
    std::string title;  // the list text
};

// Reads the entity lump of every map member; a map that cannot be read throws
// its reader's error text, an archive without maps "There is no maps present".
std::vector<MapListEntry> listMaps(PakArchive& archive);

// The entry to select at start: the last entry whose member name equals
// mruBsp exactly (letter case counts), else entry 0. maps must not be empty.
std::size_t selectedMapIndex(const std::vector<MapListEntry>& maps, std::string_view mruBsp);

// The entry a --map name selects: the member name itself (maps/base1.bsp) or
// the bare map name (base1), letter case ignored; null when none matches.
const MapListEntry* findMap(const std::vector<MapListEntry>& maps, std::string_view name);

} // namespace brushlight
