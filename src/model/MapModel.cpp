/*
 * Derives two things from the loaded lumps: the table of distinct texture names and the box of the
 * vertexes. Lookup is a binary search, so it must compare names by the same case-insensitive order
 * that sorted the table.
 */
#include "model/MapModel.h"

#include "base/IgnoringCase.h"
#include "input/InputFile.h"

#include <algorithm>

namespace brushlight {

MapModel::MapModel(InputFile& file, std::uint32_t lumpMask) : BspFile(file, lumpMask), sourceName(file.name())
{
    if (texinfo.count() > 0)
        buildTextureNames();
    // computeBounds reads vertexes[0], so without vertexes the zero bounds stay.
    if (vertexes.count() > 0)
        computeBounds();
}

void MapModel::buildTextureNames()
{
    const char** names = textureNames.resize(texinfo.count());
    for (std::int32_t i = 0; i < texinfo.count(); ++i)
        names[i] = texinfo[i].texture;
    // A stable sort keeps the spelling of the earliest record of each name.
    std::stable_sort(names, names + texinfo.count(), lessIgnoringCase);
    const std::int32_t kept
        = static_cast<std::int32_t>(std::unique(names, names + texinfo.count(), equalIgnoringCase) - names);
    textureNames.truncate(kept);
    textureNames.shrinkToFit();
}

std::int32_t MapModel::findTexture(const char* name) const
{
    const char* const* first = textureNames.begin();
    const char* const* hit = std::lower_bound(first, textureNames.end(), name, lessIgnoringCase);
    // An absent name lands on its successor or the end, hence both checks.
    return hit != textureNames.end() && equalIgnoringCase(*hit, name) ? static_cast<std::int32_t>(hit - first) : -1;
}

void MapModel::computeBounds()
{
    // Starting from a real vertex keeps the origin out: x from 64 to 128 gives mins 64, not 0.
    mins = maxs = vertexes[0];
    for (const Vec3& v : vertexes)
        for (int axis = 0; axis < 3; ++axis) {
            mins[axis] = std::min(mins[axis], v[axis]);
            maxs[axis] = std::max(maxs[axis], v[axis]);
        }
}

} // namespace brushlight
