#pragma once
// MapModel: the map a run converts. A BspFile plus the tables derived once after
// loading (the texture table and the bounds) and the tables that visibility
// clustering fills in later.

#include "input/BspFile.h"

#include <string>

namespace brushlight {

class MapModel : public BspFile {
public:
    // Loads the map; loader errors propagate unchanged.
    MapModel(InputFile& file, std::uint32_t lumpMask);

    // Index of name in textureNames (case-insensitive), or -1.
    std::int32_t findTexture(const char* name) const;

    std::string sourceName; // the InputFile's name: a disk path or an archive member name
    // The distinct texture names, sorted case-insensitively; each points into a
    // texinfo record's texture field.
    Table<const char*> textureNames;
    // Filled by visibility clustering.
    Table<std::int32_t> clusterRoots;
    Table<std::uint8_t> skyClusters;
    std::int32_t visibleFaceTotal = 0;
    // Bounding box of all vertexes (world and submodels); (0, 0, 0) without vertexes.
    Vec3 mins{0, 0, 0};
    Vec3 maxs{0, 0, 0};

    std::int32_t textureCount() const noexcept { return textureNames.count(); }

private:
    void buildTextureNames();
    void computeBounds();
};

} // namespace brushlight
