#include "convert/ConversionPreparation.h"

#include "base/ErrorText.h"
#include "convert/ArchiveMap.h"
#include "extract/ResourceLookup.h"
#include "extract/SkyName.h"
#include "input/Entity.h"
#include "input/InputFile.h"
#include "input/PakArchive.h"
#include "input/PakMemberFile.h"
#include "input/PcxImage.h"
#include "job/ConversionJob.h"
#include "job/StaleStagedFiles.h"
#include "job/UserInterface.h"
#include "model/MapModel.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

namespace brushlight {

namespace {

// What stands at the world's path decides what the run does there: nothing
// or a regular file (asked about) is replaced, a link too; a character device
// or a FIFO is written into; anything else is refused before the map is read.
bool confirmOverwrite(ConversionJob& job, UserInterface& ui)
{
    struct stat info;
    if (::lstat(job.outputFileName.c_str(), &info) != 0)
        return true;
    if (S_ISDIR(info.st_mode))
        throwSystemError(EISDIR, "Can't create file %s", job.outputFileName.c_str());
    if (S_ISSOCK(info.st_mode))
        throwSystemError(kTargetIsSocket, "Can't create file %s", job.outputFileName.c_str());
    if (S_ISBLK(info.st_mode))
        throwSystemError(kTargetIsBlockDevice, "Can't create file %s", job.outputFileName.c_str());
    if (isDeviceTarget(job.outputFileName))
        return true; // nothing is replaced
    std::string question = "File " + job.outputFileName + " already exist. Do you want to overwrite it?";
    return ui.ask(question.c_str());
}

// Opens the primary PACK file for a .bsp input; without it the resources are
// given up or the run is. Only the readers' errors mean it is missing; any
// other fault goes to the caller.
bool preparePrimaryPack(ConversionJob& job, UserInterface& ui)
{
    if (!(job.doTextures || job.doBackground || job.doSounds) || job.inputPack)
        return true;
    if (!job.primaryPack && !job.primaryPackName.empty()) {
        try {
            job.primaryPack = std::make_unique<PakArchive>(job.primaryPackName);
        } catch (const ErrorText& error) {
            ui.showMessage(error.what(), MessageStyle::Error);
        }
    }
    if (job.primaryPack)
        return true;
    if (!ui.ask("Can't locate primary PACK file with resources.\nDo you want to continue without extracting\n"
                "textures, background and sound files?"))
        return false;
    job.doTextures = job.doBackground = job.doSounds = 0;
    return true;
}

// The palette every texture is drawn with, gamma-corrected; without it the
// textures are given up or the run is.
bool preparePalette(ConversionJob& job, UserInterface& ui)
{
    if (!job.doTextures)
        return true;
    job.palette.reset();
    try {
        const char* member = "pics/colormap.pcx";
        if (PakArchive* archive = findResource(job, member)) {
            PakMemberFile file(*archive, member);
            PcxImage image(file);
            job.palette = std::move(image.palette);
            if (job.gamma > 0)
                applyGamma(*job.palette, job.gamma);
        }
    } catch (const ErrorText&) {
        // An unreadable archive or palette: the same as none. Any other fault
        // is not a missing PACK file and goes to the caller.
        job.palette.reset();
    }
    if (job.palette)
        return true;
    if (!ui.ask("Can't locate primary PACK file with resources.\nDo you want to continue without extracting textures?"))
        return false;
    job.doTextures = 0;
    return true;
}

// A .bsp file loaded when it was opened is loaded again with the lumps this
// conversion needs, so it is checked exactly as an archive's member would be.
bool reloadLooseMap(ConversionJob& job, UserInterface& ui)
{
    try {
        DiskFile file(job.inputFileName);
        job.map = std::make_unique<MapModel>(file, conversionLumpMask(job));
        return true;
    } catch (const ErrorText& error) {
        ui.showMessage(error.what(), MessageStyle::Error);
    } catch (...) {
        ui.showMessage(nullptr, MessageStyle::Error);
    }
    return false;
}

// A map without a worldspawn has no background. One whose worldspawn names
// no sky shows the default sky when the archives hold it (the game's own
// archive does); without it the background is left out, rather than naming
// faces that cannot be extracted.
void prepareBackground(ConversionJob& job)
{
    const std::optional<MapSky> sky = mapSky(*job.map);
    if (sky && !sky->isDefault)
        return;
    if (sky && findResource(job, skyFaceName(sky->name, "up") + ".tga")) {
        job.log.beginEntry(kInfo)
            .appendText("The map names no sky: using the default sky '")
            .appendText(sky->name)
            .appendText("'.");
        return;
    }
    job.log.beginEntry(kWarning).appendText("Can't find any background in the map");
    job.doBackground = 0;
}

} // namespace

bool isDeviceTarget(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode));
}

bool prepareConversion(ConversionJob& job, UserInterface& ui, std::string_view selectedMember,
                       const SettingsSaver& saveSettings)
{
    if (!confirmOverwrite(job, ui))
        return false;
    const bool deviceTarget = isDeviceTarget(job.outputFileName);
    if (!deviceTarget)
        removeStaleStagedFilesOnce(job, std::filesystem::path(job.outputFileName).parent_path().string());
    if (!selectedMember.empty())
        job.mruBsp = selectedMember;
    if (saveSettings)
        saveSettings(job);
    // A world that goes into a device or FIFO has no folder of its own: the
    // resources would land beside the device (in /dev for /dev/null).
    if (deviceTarget && (job.doTextures || job.doBackground || job.doSounds || job.doX3d || job.writesGlb())) {
        job.log.beginEntry(kInfo)
            .appendText("The world goes into '")
            .appendText(job.outputFileName)
            .appendText("', which is not a regular file: no textures, sky, sounds, X3D or glTF world are written beside it.");
        job.doTextures = job.doBackground = job.doSounds = job.doX3d = job.doGlb = job.doGlbBaked = 0;
    }

    if (!preparePrimaryPack(job, ui) || !preparePalette(job, ui))
        return false;

    if (!job.map) {
        job.map = openArchiveMap(job, ui, selectedMember, conversionLumpMask(job));
        if (!job.map)
            return false;
    } else if (!job.inputPack && job.map->lumpMask != conversionLumpMask(job) && !reloadLooseMap(job, ui)) {
        return false;
    }

    if (job.doTextures) {
        job.textures.reset(job.map->textureNames);
    }

    if (job.doBackground)
        prepareBackground(job);
    return true;
}

} // namespace brushlight
