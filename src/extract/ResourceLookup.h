#pragma once
// Resource lookup: finding textures, the palette, sky faces and sounds in the
// job's archives (first the input archive, then the game's primary PACK file,
// opened on first need), resolving the texture table before the world is
// written, the writers' reading of it, and the palette's gamma correction.

#include "job/ConversionJob.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brushlight {

class PakArchive;

// The archive whose current member is memberName, or null when neither the
// input archive nor the primary PACK file holds it. Opens the primary PACK file
// when it is needed and not open yet (unless its path is the input file's);
// a failed opening is logged as an error and tried again on the next lookup.
PakArchive* findResource(ConversionResources& resources, const ConversionOptions& options, MessageLog& log,
                         std::string_view memberName);
inline PakArchive* findResource(ConversionJob& job, std::string_view memberName)
{
    return findResource(job.resources(), job.options(), job.log, memberName);
}

// The archive member that holds a texture: "textures/<textureName>.wal".
std::string textureMember(std::string_view textureName);

// Corrects the 768 palette bytes in place for gamma (0 leaves them as they are).
void applyGamma(Palette& palette, float gamma);

// Resolves the slots of the textures `used` names (indexes into the map's
// texture table, in the order the writers first use them; repeats and indexes
// outside the table are passed over), each once: its size from its WAL
// header, or kTextureMissing when the texture is not in the archives (logged
// as a warning) or its header cannot be read. The other slots stay
// kTextureSizeUnknown. resources.textures must hold the map's table (reset).
void resolveTextures(ConversionResources& resources, const ConversionOptions& options, MessageLog& log,
                     const std::vector<std::int32_t>& used);

// The slot of the texture named textureName (case-insensitive) as the table
// resolved it: kTextureMissing for a name outside the map's texture table or
// a texture no lookup resolved.
std::uint32_t textureSize(const ConversionResources& resources, const char* textureName);

// Whether a slot gives the writers a texture to map: a size, neither side 0.
inline bool usableTextureSize(std::uint32_t slot)
{
    return holdsSize(slot) && textureWidth(slot) != 0 && textureHeight(slot) != 0;
}

} // namespace brushlight
