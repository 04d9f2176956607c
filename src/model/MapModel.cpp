#include "model/MapModel.h"

#include "input/InputFile.h"

#include <algorithm>
#include <strings.h>

namespace brushlight {

MapModel::MapModel(InputFile& file, std::uint32_t lumpMask) : BspFile(file, lumpMask), sourceName(file.name())
{
    if (texinfo.count() > 0)
        buildTextureNames();
    if (vertexes.count() > 0)
        computeBounds();
}

void MapModel::buildTextureNames()
{
    const char** names = textureNames.resize(texinfo.count());
    for (std::int32_t i = 0; i < texinfo.count(); ++i)
        names[i] = texinfo[i].texture;
    auto less = [](const char* a, const char* b) { return strcasecmp(a, b) < 0; };
    auto same = [](const char* a, const char* b) { return strcasecmp(a, b) == 0; };
    // A stable sort keeps the spelling of the earliest record of each name.
    std::stable_sort(names, names + texinfo.count(), less);
    const std::int32_t kept = static_cast<std::int32_t>(std::unique(names, names + texinfo.count(), same) - names);
    textureNames.truncate(kept);
    textureNames.shrinkToFit();
}

std::int32_t MapModel::findTexture(const char* name) const
{
    std::int32_t low = 0, high = textureNames.count() - 1;
    while (low <= high) {
        const std::int32_t mid = low + (high - low) / 2;
        const int c = strcasecmp(textureNames[mid], name);
        if (c == 0)
            return mid;
        if (c < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

void MapModel::computeBounds()
{
    mins = maxs = vertexes[0];
    for (const Vec3& v : vertexes)
        for (int axis = 0; axis < 3; ++axis) {
            mins[axis] = std::min(mins[axis], v[axis]);
            maxs[axis] = std::max(maxs[axis], v[axis]);
        }
}

} // namespace brushlight
