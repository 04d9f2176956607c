/*
 * Converts the used textures and the sky faces under one shared progress bar.
 * extractTexturesAndBackground first adds up the steps of both kinds, starts the stage with that
 * total, then runs the textures before the background. Each item goes through a path check, output
 * preparation and conversion, and a failure in one does not stop the loop. Cancellation is looked
 * at between items.
 */
#include "extract/ExtractionStage.h"

#include "extract/OutputPaths.h"
#include "extract/ResourceLookup.h"
#include "extract/SkyConverter.h"
#include "extract/SkyName.h"
#include "extract/SoundList.h"
#include "extract/TextureConverter.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace brushlight {

namespace {

constexpr std::int64_t kSkyFaceSteps = 66536;

std::int64_t textureSteps(std::uint32_t slot)
{
    // A 64 by 64 texture weighs 4096 + 500 = 4596 steps. The first factor is widened so that the
    // product is formed in 64 bits.
    return std::int64_t{textureWidth(slot)} * textureHeight(slot) + 500;
}

std::int32_t clampSteps(std::int64_t steps)
{
    // Cuts instead of wrapping: 3000000000 steps become 2147483647.
    return static_cast<std::int32_t>(std::min<std::int64_t>(steps, std::numeric_limits<std::int32_t>::max()));
}

// The records that belong to a texture of the map's table.
std::int32_t slotCount(const ConversionJob& job)
{
    return std::min(job.textures.count(), job.map->textureCount());
}

void extractTextures(ConversionJob& job)
{
    // Puts the flag back on every way out, exceptions included, so the sky faces extracted
    // afterwards follow the user's own setting. The old value is saved here, before the gamma test
    // below can change the flag that prepareOutput reads.
    struct RestoreOverwrite {
        std::uint8_t& flag;
        std::uint8_t saved;
        ~RestoreOverwrite() { flag = saved; }
    } restore{job.doOverwrite, job.doOverwrite};
    if (!job.doOverwrite && job.loadedGamma != job.gamma) {
        job.log.beginEntry(kInfo).appendText(
            "Overwriting all textures, because of gamma correction value has been changed.");
        job.doOverwrite = 1;
    }

    std::int32_t count = 0;
    for (std::int32_t i = 0, n = slotCount(job); i < n && !job.cancelled(); ++i) {
        const std::uint32_t slot = job.textures.slot(i);
        if (!holdsSize(slot))
            continue;
        const char* name = job.textures[i].name.c_str();
        const std::optional<std::string> path = outputPath(job, name, ".gif", ExtensionRule::always);
        if (path && prepareOutput(job, *path) && convertTexture(job, name, *path))
            ++count;
        // Skipped and failed textures count as handled too, so progress keeps pace with the plan.
        ++job.resourcesHandled;
        job.addSteps(clampSteps(textureSteps(slot)));
    }
    job.log.beginEntry(kInfo).appendText("Extracted and saved ").appendInt(count).appendText(" texture files.");
}

void extractBackground(ConversionJob& job, const std::string& sky)
{
    std::int32_t count = 0;
    // Only the "up" face is searched for; the archive that holds it then serves all the faces.
    PakArchive* archive = findResource(job, skyFaceName(sky, "up") + ".tga");
    if (!archive) {
        job.log.beginEntry(kError).appendText("Can't find sky textures in the pack.");
        // The faces are counted as handled although none is written, to match what countResources
        // planned.
        job.resourcesHandled += static_cast<std::int32_t>(kSkyFaces.size());
    } else {
        for (const char* face : kSkyFaces) {
            if (job.cancelled())
                break;
            const std::string name = skyFaceName(sky, face);
            const std::optional<std::string> path = outputPath(job, name, ".jpg", ExtensionRule::always);
            if (path && prepareOutput(job, *path) && convertSky(job, *archive, name + ".tga", *path))
                ++count;
            ++job.resourcesHandled;
            job.addSteps(static_cast<std::int32_t>(kSkyFaceSteps));
        }
    }
    job.log.beginEntry(kInfo).appendText("Extracted and saved ").appendInt(count).appendText(" background files.");
}

} // namespace

void countResources(ConversionJob& job)
{
    // The texture and sky conditions here mirror those of extractTexturesAndBackground; change
    // them together, or handled and planned counts drift apart.
    std::int32_t planned = 0;
    if (job.map && job.doTextures)
        for (std::int32_t i = 0, n = slotCount(job); i < n; ++i)
            planned += holdsSize(job.textures.slot(i)) ? 1 : 0;
    if (job.map && job.doBackground && mapSky(*job.map))
        planned += static_cast<std::int32_t>(kSkyFaces.size());
    if (job.doSounds)
        planned += static_cast<std::int32_t>(std::min<std::size_t>(distinctSounds(job), INT32_MAX));
    job.resourcesPlanned = planned;
}

void extractTexturesAndBackground(ConversionJob& job)
{
    if (!job.map)
        return;
    std::int64_t total = 0;
    if (job.doTextures)
        for (std::int32_t i = 0, n = slotCount(job); i < n; ++i)
            if (holdsSize(job.textures.slot(i)))
                total += textureSteps(job.textures.slot(i));

    const std::optional<MapSky> sky = job.doBackground ? mapSky(*job.map) : std::nullopt;
    if (sky)
        total += kSkyFaceSteps * static_cast<std::int64_t>(kSkyFaces.size());
    // Each sized texture weighs at least 500 steps, so a zero total means there is neither a
    // texture nor a sky to extract.
    if (total == 0)
        return;

    job.setStage("Extracting textures / background...", clampSteps(total));
    if (job.doTextures)
        extractTextures(job);
    if (sky && !job.cancelled())
        extractBackground(job, sky->name);
}

} // namespace brushlight
