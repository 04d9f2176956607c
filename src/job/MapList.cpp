/*
 * Builds the list of maps in an archive and looks entries up in it. listMaps opens each matching
 * member for its title and sorts the result; the two lookups then work on that vector. findMap
 * returns a pointer into it, which is valid only while the vector lives and is not changed.
 */
#include "job/MapList.h"

#include "base/ErrorText.h"
#include "base/IgnoringCase.h"
#include "base/MapText.h"
#include "input/BspFile.h"
#include "input/PakArchive.h"
#include "input/PakMemberFile.h"

#include <algorithm>
#include <cstdint>

namespace brushlight {

namespace {

constexpr const char* kUntitled = "<Untitled>";

} // namespace

std::vector<MapListEntry> listMaps(PakArchive& archive)
{
    std::vector<MapListEntry> maps;
    std::int32_t cursor = -1;
    while (const char* member = archive.findNext("maps/*.bsp", cursor)) {
        std::string name = member;
        PakMemberFile file(archive, name);
        const BspFile map(file, kBspMaskEntities);
        const char* title = map.mapTitle();
        maps.push_back({std::move(name), title ? decodeMapText(title) : kUntitled});
    }
    if (maps.empty())
        throwError("There is no maps present");
    // The list sorts by its text without regard to letter case; equal titles
    // keep the archive's order.
    std::stable_sort(maps.begin(), maps.end(), [](const MapListEntry& a, const MapListEntry& b) {
        return lessIgnoringCase(a.title, b.title);
    });
    return maps;
}

std::size_t selectedMapIndex(const std::vector<MapListEntry>& maps, std::string_view mruBsp)
{
    // Searching from the back makes the last of several equal member names win. The index is
    // tested before it is decremented, so entry 0 is still looked at.
    if (!mruBsp.empty())
        for (std::size_t i = maps.size(); i-- > 0;)
            if (maps[i].member == mruBsp)
                return i;
    return 0;
}

const MapListEntry* findMap(const std::vector<MapListEntry>& maps, std::string_view name)
{
    for (const MapListEntry& entry : maps)
        if (equalIgnoringCase(entry.member, name))
            return &entry;
    // The bare name is tried only after no entry matched in full: base1 becomes maps/base1.bsp
    // here.
    std::string member = "maps/" + std::string(name) + ".bsp";
    for (const MapListEntry& entry : maps)
        if (equalIgnoringCase(entry.member, member))
            return &entry;
    return nullptr;
}

} // namespace brushlight
