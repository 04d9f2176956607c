#pragma once
// ConversionResources: what one conversion opens and gathers: the input and
// primary PACK archives, the loaded map, the gamma-corrected palette, the
// texture table that the texture stage fills before writing and the writers
// and the extraction stage read, and the sound list the converters fill and
// the sound stage copies.

#include "base/GrowableArray.h"
#include "base/Palette.h"
#include "job/TextureTable.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace brushlight {

class PakArchive;
class MapModel;
class ResourceClaims;
class LightTable;
class LightmapJoins;

struct ConversionResources {
    ConversionResources();
    ~ConversionResources();
    ConversionResources(const ConversionResources&) = delete;
    ConversionResources& operator=(const ConversionResources&) = delete;

    std::unique_ptr<PakArchive> inputPack;   // none when the input is a .bsp file
    std::unique_ptr<PakArchive> primaryPack; // the game's resources
    // Shared only in form: the job is the one owner. MapModel sits on a floor
    // above the job, and a shared_ptr destroys what it holds without this
    // floor seeing its type.
    std::shared_ptr<MapModel> map;
    std::unique_ptr<Palette> palette;  // gamma-corrected RGB palette
    float loadedGamma = 0.0f;          // the gamma the palette was corrected with
    TextureTable textures;             // one record per texture of the map's texture table
    std::vector<std::string> sounds;   // sound names requested by the converters
    // The map's light (lightmaps and their atlas pages), made by the light
    // stage when an X3D world is written; none otherwise. Shared only in form,
    // as map is: its type lives on a floor above.
    std::shared_ptr<LightTable> light;
    // The same table as face optimisation sees it (its floor lies below the
    // light's): set with light by the light stage.
    std::shared_ptr<LightmapJoins> lightmapJoins;
    // The registry of output files that the jobs of one batch, writing into one
    // folder, share; none for a job on its own.
    ResourceClaims* resourceClaims = nullptr;
    // The folders whose stale staged files this run has removed (each once).
    std::set<std::string> sweptFolders;
    // The resource files (textures, sky faces, sounds) the run is to write
    // beside its world, counted once the world is written (-1 until then), and
    // those the extraction stages have dealt with so far (written, kept or
    // failed with an entry): fewer once a cancel stopped them.
    std::int32_t resourcesPlanned = -1;
    std::int32_t resourcesHandled = 0;
};

} // namespace brushlight
