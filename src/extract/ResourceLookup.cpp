/*
 * Finds resources in the job's archives and fills the texture table from them. resolveTextures
 * runs first and stores a size or kTextureMissing per used texture; textureSize later only reads
 * those slots, without touching an archive. Lookups go through findResource, which prefers the
 * input archive and opens the primary one on demand.
 */
#include "extract/ResourceLookup.h"

#include "base/ErrorText.h"
#include "base/IgnoringCase.h"
#include "input/PakArchive.h"
#include "input/PakMemberFile.h"
#include "input/WalTexture.h"
#include "model/MapModel.h"

#include <cmath>
#include <string>

namespace brushlight {

namespace {

void openPrimaryPack(ConversionResources& resources, const ConversionOptions& options, MessageLog& log)
{
    // No exception leaves this function: after a failure primaryPack is still null, and the lookup
    // goes on to report the member as not found.
    try {
        resources.primaryPack = std::make_unique<PakArchive>(options.primaryPackName);
    } catch (const ErrorText& error) {
        log.beginEntry(kError).appendText(error.text());
    } catch (...) {
        log.beginEntry(kError).appendText("Internal error while loading primary pack.");
    }
}

// The slot of one texture: its size, or kTextureMissing (logged when no
// archive holds it).
std::uint32_t lookUpTexture(ConversionResources& resources, const ConversionOptions& options, MessageLog& log,
                            const std::string& textureName)
{
    const std::string member = textureMember(textureName);
    PakArchive* archive = findResource(resources, options, log, member);
    if (!archive) {
        log.beginEntry(kWarning).appendText("Can't find texture '").appendText(member).appendText("' in the pack.");
        return kTextureMissing;
    }
    // A texture with an unreadable header is treated like a missing one, but without a log entry
    // here. Exceptions other than ErrorText pass on to the caller.
    try {
        PakMemberFile file(*archive, member);
        WalTexture texture(file, false);
        return textureSlot(texture.width(), texture.height());
    } catch (const ErrorText&) {
        return kTextureMissing;
    }
}

} // namespace

PakArchive* findResource(ConversionResources& resources, const ConversionOptions& options, MessageLog& log,
                         std::string_view memberName)
{
    std::string name(memberName);
    // The input archive is asked first, so its member wins over one of the same name in the
    // primary pack.
    if (resources.inputPack && resources.inputPack->selectMember(name))
        return resources.inputPack.get();
    if (!resources.primaryPack && !options.primaryPackName.empty()
        && !equalIgnoringCase(options.primaryPackName, options.inputFileName))
        openPrimaryPack(resources, options, log);
    if (resources.primaryPack && resources.primaryPack->selectMember(name))
        return resources.primaryPack.get();
    return nullptr;
}

std::string textureMember(std::string_view textureName)
{
    return "textures/" + std::string(textureName) + ".wal";
}

void applyGamma(Palette& palette, float gamma)
{
    // Gamma 0 gives exponent 1 and leaves the bytes alone. Gamma 10 gives 1 / 1.7, about 0.588,
    // which lifts a byte of 64 to 113.
    const double exponent = 1.0 / (1.0 + 0.07 * static_cast<double>(gamma));
    const double oneIn255 = 0.00392156862745098;
    // The cast truncates, so the added 0.5 rounds to the nearest byte.
    for (std::uint8_t& value : palette)
        value = static_cast<std::uint8_t>(0.5 + 255.0 * std::pow(value * oneIn255, exponent));
}

void resolveTextures(ConversionResources& resources, const ConversionOptions& options, MessageLog& log,
                     const std::vector<std::int32_t>& used)
{
    TextureTable& table = resources.textures;
    std::vector<bool> seen(static_cast<std::size_t>(table.count()));
    for (const std::int32_t index : used) {
        // The holds test must come first, since it keeps an index outside the table away from
        // seen. For the indexes 3, 3, 5 the second 3 is passed over, so a missing texture is
        // warned about once.
        if (!table.holds(index) || seen[static_cast<std::size_t>(index)])
            continue;
        seen[static_cast<std::size_t>(index)] = true;
        table.setSlot(index, lookUpTexture(resources, options, log, table[index].name));
    }
}

std::uint32_t textureSize(const ConversionResources& resources, const char* textureName)
{
    if (!resources.map)
        return kTextureMissing;
    const std::uint32_t slot = resources.textures.slot(resources.map->findTexture(textureName));
    // An unresolved slot is reported as missing, so callers need not handle a third state.
    return slot == kTextureSizeUnknown ? kTextureMissing : slot;
}

} // namespace brushlight
