#include "cli/CommandLine.h"

#include "base/ErrorText.h"
#include "base/IgnoringCase.h"
#include "base/MapText.h"
#include "cli/BatchCommand.h"
#include "cli/CliOptions.h"
#include "cli/InputPath.h"
#include "cli/InterruptHandler.h"
#include "cli/LogPrinter.h"
#include "cli/ProgressBar.h"
#include "cli/StatusLine.h"
#include "cli/TerminalText.h"
#include "cli/TerminalUserInterface.h"
#include "cli/ViewCommand.h"
#include "cli/WebPageOption.h"
#include "convert/ArchiveMap.h"
#include "convert/ConversionPreparation.h"
#include "convert/StandardStages.h"
#include "convert/WorldPage.h"
#include "input/InputFile.h"
#include "input/PakArchive.h"
#include "job/ConversionJob.h"
#include "job/DefaultOutputName.h"
#include "job/MapList.h"
#include "job/OutputOverSource.h"
#include "job/Pipeline.h"
#include "model/MapModel.h"
#include "model/MapStatistics.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#ifndef BRUSHLIGHT_VERSION
#define BRUSHLIGHT_VERSION "unknown"
#endif

namespace brushlight {

namespace {

void printUsageError(const std::string& text)
{
    std::fprintf(stderr, "brushlight-cli: %s\nTry 'brushlight-cli --help' for more information.\n", text.c_str());
}

void printMapList(const ConversionJob& job, const std::vector<MapListEntry>& maps)
{
    if (job.map) {
        const char* title = job.map->mapTitle();
        std::printf("%s\t%s\n", terminalText(job.inputFileName).c_str(), terminalText(title ? decodeMapText(title) : "<Untitled>").c_str());
    }
    for (const MapListEntry& entry : maps)
        std::printf("%s\t%s\n", terminalText(entry.member).c_str(), terminalText(entry.title).c_str());
}

void printStatistics(const MapModel& map)
{
    for (const auto& [label, value] : mapStatistics(map)) {
        std::string line = label;
        line.resize(std::max<std::size_t>(line.size() + 1, 20), ' ');
        std::printf("%s%s\n", line.c_str(), terminalText(value).c_str());
    }
}

// The world file: -o names it, or a folder (an existing one, or a path ending
// in "/", which is created) to put the map's name with .wrl in; without -o (or
// with an empty one, like an empty output field) the current folder.
void chooseOutputName(ConversionJob& job, const CliOptions& options, const std::string& member)
{
    if (!options.output || options.output->empty()) {
        defaultOutputName(job, member, "");
        return;
    }
    std::string path = *options.output;
    std::error_code error;
    if (!path.empty() && (path.back() == '/' || std::filesystem::is_directory(path, error))) {
        if (path.back() != '/')
            path += '/';
        else if (!std::filesystem::create_directories(path, error) && error)
            throwError("Can't create directory '%s'", path.c_str());
        defaultOutputName(job, member, path);
        return;
    }
    job.outputFileName = path;
}

int interrupted(StatusLine& status)
{
    status.print("brushlight-cli: interrupted");
    return interruptedStatus();
}

// A primary PACK file named on the command line that cannot be used is a
// mistake in the command, not a reason to run without the resources.
void openNamedPrimaryPack(ConversionJob& job, const CliOptions& options)
{
    if (!options.primaryPack || options.primaryPack->empty())
        return;
    try {
        job.primaryPack = std::make_unique<PakArchive>(job.primaryPackName);
    } catch (const ErrorText& error) {
        throw UsageError("--primary-pack: " + error.text());
    }
}

// afterSuccess (may be empty) runs once the pipeline has succeeded, before the log is printed.
int runConversion(ConversionJob& job, UserInterface& ui, StatusLine& status, const Stage& afterSuccess)
{
    setConversionRunning(true);
    job.resetProgress();
    runShowingProgress(job, status, [&job, &ui] { runPipeline(job, standardStages(), ui); });
    setConversionRunning(false);
    // Whole: the pipeline ran every stage to its end (a cancel that no stage
    // saw does not count) and the page, when asked for, was written. A cancel
    // before the page skips it.
    bool whole = job.succeeded;
    if (whole && afterSuccess) {
        if (job.cancelled())
            whole = false;
        else
            afterSuccess(job);
    }

    std::fflush(stderr);
    printLog(job.log, stdout);
    // Only a run cut short is interrupted: a Ctrl-C that came once the world
    // and the page were written stopped nothing, and the run is reported as
    // what it was.
    if (!whole && job.cancelRequested()) {
        // What a script needs to know to run again: what of the run is missing.
        if (const std::string missing = resourcesMissingText(job); !missing.empty())
            status.print("brushlight-cli: " + missing);
        else if (job.succeeded)
            status.print("brushlight-cli: the world and its resources were written, its web page was not "
                         "(interrupted): run again with the same options to write it.");
        return interrupted(status);
    }
    if (!job.succeeded)
        return kExitFailure;
    return job.log.errorCount() > 0 ? kExitFinishedWithErrors : kExitSuccess;
}

int run(const CliOptions& options, ConversionJob& job, UserInterface& ui, StatusLine& status)
{
    if (options.jobs)
        throw UsageError("-j sets the workers of --all");
    job.inputFileName = fullPath(options.input);
    const bool pack = isPackName(job.inputFileName);
    if (options.mapName && !pack)
        throw UsageError("--map picks a map of a .pak archive; '" + options.input + "' is a map itself");

    std::vector<MapListEntry> maps;
    std::string member;
    if (pack) {
        job.inputPack = std::make_unique<PakArchive>(job.inputFileName);
        maps = listMaps(*job.inputPack);
        const MapListEntry* selected = &maps.front();
        if (options.mapName) {
            selected = findMap(maps, *options.mapName);
            if (!selected)
                throw UsageError("there is no map '" + *options.mapName + "' in '" + options.input
                                 + "' (--list shows its maps)");
        }
        member = selected->member;
    } else {
        DiskFile file(job.inputFileName);
        // The lumps an archive's member would be loaded with: the statistics
        // or the conversion check the same records whichever way a map comes.
        job.map = std::make_unique<MapModel>(
            file, options.list || options.info ? kBspMaskGeometry : conversionLumpMask(job));
    }

    if (options.list)
        printMapList(job, maps);
    if (options.info) {
        if (job.map) {
            printStatistics(*job.map);
        } else {
            // Loaded for the statistics only, without the visibility data.
            const std::unique_ptr<MapModel> map = openArchiveMap(job, ui, member, kBspMaskGeometry);
            if (!map)
                return kExitFailure;
            printStatistics(*map);
        }
    }
    if (options.list || options.info)
        return kExitSuccess;
    chooseOutputName(job, options, member);
    if (options.html && isDeviceTarget(job.outputFileName))
        throw UsageError("--html writes a page beside the world; '" + job.outputFileName
                         + "' is a device or FIFO, which has no folder for it");
    Stage writePage;
    if (options.html)
        writePage = [browser = browserFilesForPages()](ConversionJob& run) { writeWorldPageWithBrowser(run, browser); };
    if (const std::string refused = outputOverSource(job); !refused.empty())
        throw UsageError(refused);
    openNamedPrimaryPack(job, options);
    if (job.cancelled())
        return interrupted(status);
    if (!prepareConversion(job, ui, member)) {
        if (job.cancelled())
            return interrupted(status);
        status.print("brushlight-cli: the conversion was not started");
        return kExitFailure;
    }
    if (job.cancelled())
        return interrupted(status);
    return runConversion(job, ui, status, writePage);
}

} // namespace

int runCommandLine(int argc, const char* const* argv)
{
    CliOptions options;
    try {
        options = parseArguments(argc, argv);
    } catch (const UsageError& error) {
        printUsageError(error.what());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(helpText().c_str(), stdout);
        return kExitSuccess;
    }
    if (options.version) {
        std::printf("brushlight-cli %s\n", BRUSHLIGHT_VERSION);
        return kExitSuccess;
    }

    StatusLine status(::isatty(STDERR_FILENO) && !options.quiet);
    TerminalUserInterface ui(status, options.yes);
    ConversionJob job;
    watchInterrupts(job.cancelCount);

    // Without a settings store, the textures beside an earlier world count as
    // made with the default gamma: a different --gamma converts them again.
    job.loadedGamma = job.gamma;
    const std::string invalid = applyOptions(options, job);
    if (!invalid.empty()) {
        std::fprintf(stderr, "brushlight-cli: %s\n", terminalText(invalid).c_str());
        return kExitUsage;
    }

    try {
        if (options.view)
            return runViewCommand(options, status);
        if (options.all)
            return runBatchCommand(options, ui, status);
        return run(options, job, ui, status);
    } catch (const UsageError& error) {
        printUsageError(error.what());
        return kExitUsage;
    } catch (const ErrorText& error) {
        ui.showMessage(error.what(), MessageStyle::Error);
    } catch (...) {
        ui.showMessage(nullptr, MessageStyle::Error);
    }
    return kExitFailure;
}

} // namespace brushlight
