#include "cli/BatchCommand.h"

#include "base/ErrorText.h"
#include "base/IgnoringCase.h"
#include "base/MapText.h"
#include "cli/CliOptions.h"
#include "cli/CommandLine.h"
#include "cli/InputPath.h"
#include "cli/InterruptHandler.h"
#include "cli/LogPrinter.h"
#include "cli/StatusLine.h"
#include "cli/TerminalText.h"
#include "cli/WebPageOption.h"
#include "convert/BrowserFiles.h"
#include "convert/WorldPage.h"
#include "input/PakArchive.h"
#include "convert/BatchRun.h"
#include "job/ConversionJob.h"
#include "convert/StandardStages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace brushlight {

namespace {

// The last worker's end ends the wait between two redraws at once.
constexpr auto kRedrawPeriod = std::chrono::milliseconds(200);

// The "maps/*.bsp" members of an archive, by name. Their titles are read by
// each map's own job, so one unreadable map fails alone instead of the list.
std::vector<BatchMap> archiveMaps(const std::string& path)
{
    PakArchive archive(path);
    std::vector<BatchMap> maps;
    std::int32_t cursor = -1;
    while (const char* member = archive.findNext("maps/*.bsp", cursor))
        maps.push_back({path, member});
    if (maps.empty())
        throwError("There is no maps present");
    std::sort(maps.begin(), maps.end(),
              [](const BatchMap& a, const BatchMap& b) { return lessIgnoringCase(a.member, b.member); });
    return maps;
}

// Every regular file of the folder (not of its subfolders) whose name ends in
// ".bsp" in any letter case, sorted by name.
std::vector<BatchMap> folderMaps(const std::string& folder)
{
    std::vector<BatchMap> maps;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (name.size() > 4 && equalIgnoringCase(std::string_view(name).substr(name.size() - 4), ".bsp")
            && it->is_regular_file(kind))
            maps.push_back({it->path().string(), {}});
    }
    if (error)
        throwError("Can't read folder '%s'", folder.c_str());
    if (maps.empty())
        throwError("There is no maps present");
    std::sort(maps.begin(), maps.end(), [](const BatchMap& a, const BatchMap& b) { return a.inputFile < b.inputFile; });
    return maps;
}

// -o names the folder (made when missing); without it, the current folder.
std::string outputFolder(const CliOptions& options)
{
    if (!options.output || options.output->empty())
        return fullPath(".");
    const std::string folder = fullPath(*options.output);
    std::error_code error;
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error))
        throw UsageError("with --all, -o names a folder; '" + *options.output + "' is a file");
    if (!std::filesystem::is_directory(folder, error) && !std::filesystem::create_directories(folder, error))
        throwError("Can't create directory '%s'", folder.c_str());
    return folder;
}

std::string progressText(const BatchRun& batch)
{
    return "Converting maps: " + std::to_string(batch.mapsDone()) + " of " + std::to_string(batch.mapCount())
        + " done";
}

void showProgressUntilDone(const BatchRun& batch, StatusLine& status)
{
    do
        status.draw(progressText(batch));
    while (!batch.waitUntilFinished(kRedrawPeriod));
    status.clear();
}

const char* outcomeText(BatchOutcome outcome)
{
    switch (outcome) {
    case BatchOutcome::Succeeded:
        return "ok";
    case BatchOutcome::Failed:
        return "failed";
    case BatchOutcome::Cancelled:
        return "cancelled";
    case BatchOutcome::NotStarted:
        break;
    }
    return "not started";
}

// Padded to width columns of the terminal (code points, not bytes).
std::string padded(std::string text, std::size_t width, bool right)
{
    const std::size_t shown = displayedWidth(text);
    if (shown >= width)
        return text;
    return right ? std::string(width - shown, ' ') + text : text + std::string(width - shown, ' ');
}

// A title on one table line: its line breaks (the game's "\n", or a line
// feed) become spaces.
std::string oneLine(const std::string& title)
{
    std::string line;
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (title[i] == '\n') {
            line += ' ';
        } else if (title.compare(i, 2, "\\n") == 0) {
            line += ' ';
            ++i;
        } else {
            line += title[i];
        }
    }
    return line;
}

void printTable(const std::vector<BatchResult>& results)
{
    struct Row {
        std::string cells[7];
    };
    std::vector<Row> rows;
    rows.push_back({{"Map", "Title", "Result", "Faces", "Bytes", "Errors", "Warnings"}});
    for (const BatchResult& r : results) {
        const bool written = r.outcome == BatchOutcome::Succeeded;
        rows.push_back({{terminalText(r.map.name()), r.title.empty() ? "-" : terminalText(oneLine(r.title)), outcomeText(r.outcome),
                         written ? std::to_string(r.world.faces) : "-",
                         written ? std::to_string(r.world.fileSize) : "-", std::to_string(r.log.errorCount()),
                         std::to_string(r.log.warningCount())}});
    }
    std::size_t widths[7] = {};
    for (const Row& row : rows)
        for (int c = 0; c < 7; ++c)
            widths[c] = std::max(widths[c], displayedWidth(row.cells[c]));
    for (const Row& row : rows) {
        std::string line;
        for (int c = 0; c < 7; ++c) {
            if (c > 0)
                line += "  ";
            line += padded(row.cells[c], c == 6 ? 0 : widths[c], c >= 3);
        }
        std::printf("%s\n", line.c_str());
    }
}

// index.html, listing the maps whose world and page were written.
void writeIndex(const std::string& folder, const std::vector<BatchResult>& results, StatusLine& status)
{
    std::vector<IndexEntry> entries;
    for (const BatchResult& r : results) {
        const std::string page = worldPagePath(r.outputFile);
        std::error_code error;
        if (r.outcome == BatchOutcome::Succeeded && std::filesystem::is_regular_file(page, error))
            entries.push_back({r.title, decodeMapText(r.map.name()),
                               std::filesystem::path(page).filename().string()});
    }
    try {
        writeIndexPage(folder, entries);
        status.print("brushlight-cli: wrote " + folder + "/index.html");
    } catch (const ErrorText& error) {
        status.print(std::string("brushlight-cli: ") + error.what());
    }
}

} // namespace

int runBatchCommand(const CliOptions& options, UserInterface& ui, StatusLine& status)
{
    if (options.mapName || options.list || options.info)
        throw UsageError(std::string(options.mapName ? "--map" : options.list ? "--list" : "--info")
                         + " works on one map; --all converts every map");
    int workers = defaultWorkerCount();
    if (options.jobs && !readWorkerCount(*options.jobs, workers))
        throw UsageError("-j takes a whole number of workers from 1 to " + std::to_string(kMaxWorkers) + ", not '"
                         + *options.jobs + "'");

    const std::string input = fullPath(options.input);
    std::error_code error;
    std::vector<BatchMap> maps;
    if (std::filesystem::is_directory(input, error))
        maps = folderMaps(input);
    else if (isPackName(input))
        maps = archiveMaps(input);
    else
        throw UsageError("--all converts an archive (.pak) or a folder of .bsp files; '" + options.input
                         + "' is neither");

    const std::string browser = options.html ? browserFilesForPages() : std::string();
    const std::string folder = outputFolder(options);
    BatchSettings settings;
    settings.outputFolder = folder;
    settings.workers = workers;
    settings.stages = standardStages();
    if (options.html) {
        // Copied once, before the workers write the pages that load it.
        MessageLog log;
        copyBrowserFiles(browser, folder, log);
        for (const LogEntry& entry : log.entries())
            status.print("brushlight-cli: " + entry.text);
        settings.afterSuccess = writeWorldPage;
    }
    settings.configure = [&options](ConversionJob& job) {
        // Without a settings store, the textures beside an earlier world count
        // as made with the default gamma. The numbers were checked already.
        job.loadedGamma = job.gamma;
        applyOptions(options, job);
    };

    BatchRun batch(std::move(maps), std::move(settings), ui);
    watchInterrupts(batch.cancelCount);
    // While the batch runs, the third Ctrl-C removes what the workers
    // staged before it stops the program, without waiting for them.
    setConversionRunning(true);
    batch.start();
    showProgressUntilDone(batch, status);
    batch.wait();
    setConversionRunning(false);

    std::fflush(stderr);
    bool failed = false;
    bool errors = false;
    // Interrupted when the cancel stopped a map or kept one from starting; a
    // Ctrl-C after the last map was done stopped nothing.
    bool cutShort = false;
    for (const BatchResult& result : batch.results()) {
        cutShort = cutShort || result.outcome == BatchOutcome::Cancelled || result.outcome == BatchOutcome::NotStarted;
        failed = failed || result.outcome == BatchOutcome::Failed;
        errors = errors || (result.outcome == BatchOutcome::Succeeded && result.log.errorCount() > 0);
        if (result.outcome == BatchOutcome::NotStarted)
            continue;
        std::printf("== %s\n", terminalText(result.map.name()).c_str());
        printLog(result.log, stdout);
        std::printf("\n");
    }
    printTable(batch.results());
    if (options.html)
        writeIndex(folder, batch.results(), status);
    std::fflush(stdout);
    if (cutShort) {
        status.print("brushlight-cli: interrupted");
        return interruptedStatus();
    }
    return failed ? kExitFailure : errors ? kExitFinishedWithErrors : kExitSuccess;
}

} // namespace brushlight
