/*
 * Sets up a second job from a main one; handing over the archives is a separate step, since they
 * are moved and not shared.
 */
#include "job/SideJob.h"

#include "input/PakArchive.h"
#include "job/ConversionJob.h"

namespace brushlight {

void prepareSideJob(ConversionJob& side, const ConversionJob& main)
{
    side.options() = main.options();
    // Lets side's cancelRequested() ask main's run too, so that run must outlive side's.
    side.parentRun = &main.run();
    side.map = main.map;
    side.light = main.light;
    side.textures = main.textures;
    if (main.palette)
        side.palette = std::make_unique<Palette>(*main.palette);
    side.loadedGamma = main.loadedGamma;
    side.sounds = main.sounds;
    side.resourceClaims = main.resourceClaims;
}

void moveArchives(ConversionResources& from, ConversionResources& to)
{
    to.inputPack = std::move(from.inputPack);
    to.primaryPack = std::move(from.primaryPack);
}

} // namespace brushlight
