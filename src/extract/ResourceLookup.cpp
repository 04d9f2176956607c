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

void openPrimaryPack(ConversionJob& job)
{
    try {
        job.primaryPack = std::make_unique<PakArchive>(job.primaryPackName);
    } catch (const ErrorText& error) {
        job.log.beginEntry(kError).appendText(error.text());
    } catch (...) {
        job.log.beginEntry(kError).appendText("Internal error while loading primary pack.");
    }
}

} // namespace

PakArchive* findResource(ConversionJob& job, std::string_view memberName)
{
    std::string name(memberName);
    if (job.inputPack && job.inputPack->selectMember(name))
        return job.inputPack.get();
    if (!job.primaryPack && !job.primaryPackName.empty()
        && !equalIgnoringCase(job.primaryPackName, job.inputFileName))
        openPrimaryPack(job);
    if (job.primaryPack && job.primaryPack->selectMember(name))
        return job.primaryPack.get();
    return nullptr;
}

std::string textureMember(std::string_view textureName)
{
    return "textures/" + std::string(textureName) + ".wal";
}

void applyGamma(Palette& palette, float gamma)
{
    const double exponent = 1.0 / (1.0 + 0.07 * static_cast<double>(gamma));
    const double oneIn255 = 0.00392156862745098;
    for (std::uint8_t& value : palette)
        value = static_cast<std::uint8_t>(0.5 + 255.0 * std::pow(value * oneIn255, exponent));
}

std::uint32_t textureSize(ConversionJob& job, std::string_view textureName)
{
    if (!job.map)
        return kTextureMissing;
    return textureSize(job, job.map->findTexture(std::string(textureName).c_str()));
}

std::uint32_t textureSize(ConversionJob& job, std::int32_t textureIndex)
{
    if (!job.map || textureIndex < 0 || textureIndex >= job.textureSizes.count())
        return kTextureMissing;
    std::uint32_t& slot = job.textureSizes[textureIndex];
    if (slot != kTextureSizeUnknown)
        return slot;

    const std::string member = textureMember(job.map->textureNames[textureIndex]);
    PakArchive* archive = findResource(job, member);
    if (!archive) {
        job.log.beginEntry(kWarning).appendText("Can't find texture '").appendText(member).appendText("' in the pack.");
        slot = kTextureMissing;
        return slot;
    }
    try {
        PakMemberFile file(*archive, member);
        WalTexture texture(file, false);
        slot = (texture.height() << 16) | (texture.width() & 0xFFFFu);
    } catch (const ErrorText&) {
        slot = kTextureMissing;
    }
    return slot;
}

} // namespace brushlight
