/*
 * Collects the names of sounds and later copies the files they name. addSound only appends, so
 * job.sounds may hold duplicates until distinctSounds sorts and prunes it; extractSounds does that
 * first and then walks the list. A sound whose copy throws is logged and the loop goes on, while
 * cancellation is looked at after each sound.
 */
#include "extract/SoundList.h"

#include "base/ErrorText.h"
#include "base/IgnoringCase.h"
#include "extract/ItemFailure.h"
#include "extract/OutputPaths.h"
#include "extract/ResourceLookup.h"
#include "input/PakArchive.h"
#include "job/ConversionJob.h"

#include <algorithm>
#include <string>

namespace brushlight {

namespace {

// Copies one sound; true when the file was written.
bool extractSound(ConversionJob& job, const std::string& name, const std::string& member)
{
    // findResource leaves the member current in the archive it returns.
    PakArchive* archive = findResource(job, member);
    if (!archive)
        throwError("Can't find sound file '%s'.", member.c_str());
    const std::optional<std::string> path = outputPath(job, name, ".wav");
    if (!path || !prepareOutput(job, *path))
        return false;
    archive->extractMember(*path);
    return true;
}

} // namespace

std::string soundFileName(std::string_view name)
{
    std::string file(name);
    for (char& c : file)
        if (c == '\\')
            c = '/';
    if (file.find('.') == std::string::npos)
        file += ".wav";
    return file;
}

void addSound(ConversionJob& job, std::string_view name)
{
    job.sounds.emplace_back(name);
}

std::size_t distinctSounds(ConversionJob& job)
{
    // Stable, so that of names equal but for letter case the first registered spelling stays.
    std::stable_sort(job.sounds.begin(), job.sounds.end(), lessIgnoringCase);
    // unique drops only neighbouring duplicates, which is why the sort above must ignore letter
    // case in the same way.
    job.sounds.erase(std::unique(job.sounds.begin(), job.sounds.end(), equalIgnoringCase), job.sounds.end());
    return job.sounds.size();
}

void extractSounds(ConversionJob& job)
{
    if (distinctSounds(job) == 0)
        return;

    // The number of steps is a 32-bit value, so a longer list is capped instead of overflowing in
    // the cast.
    job.setStage("Extracting sounds...", static_cast<std::int32_t>(std::min<std::size_t>(job.sounds.size(), INT32_MAX)));
    std::int32_t count = 0;
    for (const std::string& name : job.sounds) {
        std::string member = "sound/" + soundFileName(name);
        try {
            if (extractSound(job, name, member))
                ++count;
        } catch (...) {
            logItemFailure(job, "extracting sound file", member);
        }
        // Failed sounds count as handled too, so the progress still reaches its total when some
        // are missing.
        ++job.resourcesHandled;
        job.addSteps();
        if (job.cancelled())
            break;
    }
    job.log.beginEntry(kInfo).appendText("Extracted and saved ").appendInt(count).appendText(" sound files.");
}

} // namespace brushlight
