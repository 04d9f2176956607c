/*
 * Runs a list of maps through preparation and the pipeline on several threads, each worker taking
 * the next index from a shared counter until the maps run out or a cancel is raised. Each map has
 * its own job and log, while questions, output claims and staged files are shared by the batch. A
 * world that converted well is still only staged: wait() joins the workers, commits the files and
 * may yet turn a success into a failure. The order is therefore start(), wait(), then the results.
 */
#include "convert/BatchRun.h"

#include "base/ErrorText.h"
#include "base/MapText.h"
#include "convert/ArchiveMap.h"
#include "convert/ConversionPreparation.h"
#include "input/InputFile.h"
#include "input/PakArchive.h"
#include "job/ConversionJob.h"
#include "job/DefaultOutputName.h"
#include "job/OutputOverSource.h"
#include "job/UserInterface.h"
#include "model/MapModel.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace brushlight {

// The front end's questions, asked one at a time: an answer given once holds
// for every later job asking the same text (the primary PACK file missing for
// twenty maps is one question, not twenty).
class BatchRun::QuestionGate {
public:
    explicit QuestionGate(UserInterface& ui) : ui_(ui) {}

    MessageAnswer ask(const char* text)
    {
        // Held while the front end asks, so a second worker with the same question waits here and
        // then finds the stored answer instead of asking again.
        const std::lock_guard<std::mutex> guard(lock_);
        const std::string key = messageText(text);
        if (const auto known = answers_.find(key); known != answers_.end())
            return known->second;
        const MessageAnswer answer = ui_.showMessage(text, MessageStyle::Question);
        answers_.emplace(key, answer);
        return answer;
    }

private:
    UserInterface& ui_;
    std::mutex lock_;
    std::map<std::string, MessageAnswer> answers_;
};

// What one job shows: its messages become entries of its own log, its
// questions go through the gate.
class BatchRun::JobInterface final : public UserInterface {
public:
    JobInterface(QuestionGate& questions, MessageLog& log) : questions_(questions), log_(log) {}

    MessageAnswer showMessage(const char* text, MessageStyle style) override
    {
        switch (style) {
        case MessageStyle::Question:
            return questions_.ask(text);
        case MessageStyle::Error:
            log_.beginEntry(kError).appendText(messageText(text));
            break;
        case MessageStyle::Warning:
            log_.beginEntry(kWarning).appendText(messageText(text));
            break;
        case MessageStyle::Info:
            log_.beginEntry(kInfo).appendText(messageText(text));
            break;
        }
        return MessageAnswer::Ok;
    }

private:
    QuestionGate& questions_;
    MessageLog& log_;
};

std::string BatchMap::name() const
{
    // An archive's maps/base1.bsp keeps its whole member name, while a loose /tmp/maps/a.bsp gives
    // a.bsp.
    return member.empty() ? std::filesystem::path(inputFile).filename().string() : member;
}

int defaultWorkerCount()
{
    // hardware_concurrency() gives 0 when the number is unknown, which becomes 1 here.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

BatchRun::BatchRun(std::vector<BatchMap> maps, BatchSettings settings, UserInterface& ui)
    : settings_(std::move(settings)), ui_(ui), questions_(std::make_unique<QuestionGate>(ui))
{
    // Sized before any worker exists: workers hold references into it and convert() derives a
    // map's index from its element's address, so it must not grow or move while they run.
    results_.resize(maps.size());
    for (std::size_t i = 0; i < maps.size(); ++i)
        results_[i].map = std::move(maps[i]);
    // "out" becomes "out/", but an empty folder stays empty, since a slash alone would name the
    // root.
    if (!settings_.outputFolder.empty() && settings_.outputFolder.back() != '/')
        settings_.outputFolder += '/';
}

BatchRun::~BatchRun()
{
    // Raised before the wait, or destruction would last until the whole batch was converted. The
    // threads use this object's members, so they must be joined before those are destroyed.
    cancelCount.fetch_add(1);
    wait();
}

void BatchRun::start()
{
    // 3 maps with 8 workers start 3 threads, 5 maps with 0 workers start 1, and no maps start
    // none.
    const std::size_t count =
        std::min<std::size_t>(results_.size(), static_cast<std::size_t>(std::max(settings_.workers, 1)));
    // Counted before the first thread exists, because a quick worker could otherwise leave before
    // it was counted.
    runningWorkers_.set(static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i)
        workers_.emplace_back([this] { work(); });
}

void BatchRun::wait()
{
    for (std::thread& worker : workers_)
        if (worker.joinable())
            worker.join();
    // Flushed after the joins, when no worker can stage another file. The owner is the index
    // convert() gave its scope, which leads back to the map.
    for (const StagedFileGroup::Failure& failure : stagedFiles_.flush()) {
        BatchResult& result = results_[static_cast<std::size_t>(failure.owner)];
        // A map that already failed or was cancelled keeps its outcome and just gains the log
        // entry.
        if (result.outcome == BatchOutcome::Succeeded)
            result.outcome = BatchOutcome::Failed;
        // As a single conversion tells it: the file, then the system's reason.
        std::string text = "Can't create file " + failure.target;
        if (const std::string reason = systemErrorText(failure.error); !reason.empty())
            text += "\n" + reason;
        result.log.beginEntry(kError).appendText(text);
    }
}

void BatchRun::work()
{
    while (cancelCount.load() == 0) {
        // The atomic step gives each index to one worker. With 2 maps and 2 workers the indexes 0
        // and 1 are converted, and 2 and 3 end the loops.
        const std::size_t index = next_.fetch_add(1);
        if (index >= results_.size())
            break;
        convert(results_[index]);
        mapsDone_.fetch_add(1);
    }
    runningWorkers_.leave();
}

namespace {

// Reads the map of a .bsp input, or opens the archive of a member; the
// preparation loads the member itself.
void openInput(ConversionJob& job, const BatchMap& map)
{
    // The job's options must be set before this, as the lump mask is worked out from them.
    job.inputFileName = map.inputFile;
    if (map.member.empty()) {
        DiskFile file(map.inputFile);
        job.map = std::make_unique<MapModel>(file, conversionLumpMask(job));
    } else {
        job.inputPack = std::make_unique<PakArchive>(map.inputFile);
    }
}

} // namespace

void BatchRun::convert(BatchResult& result)
{
    // The third map's result gives owner 2. The scope spans the whole function, so files written
    // by afterSuccess belong to the map as well.
    const StagedFileGroup::Scope commitsTogether(stagedFiles_, static_cast<int>(&result - results_.data()));
    ConversionJob job;
    if (settings_.configure)
        settings_.configure(job);
    job.runCancelCount = &cancelCount;
    job.resourceClaims = &claims_;
    JobInterface ui(*questions_, job.log);

    try {
        openInput(job, result.map);
        defaultOutputName(job, result.map.member, settings_.outputFolder);
        result.outputFile = job.outputFileName;
        // Checked before the claim, so a map refused here does not hold the name against another
        // one.
        if (const std::string refused = outputOverSource(job); !refused.empty())
            throwError("Not converted: %s", refused.c_str());
        // Two maps of one name (maps/a.bsp and maps/dm/a.bsp) would write one world.
        if (!claims_.claim(job.outputFileName))
            throwError("The world file '%s' is written by another map of this batch", job.outputFileName.c_str());
        if (!job.cancelled()) {
            std::error_code error;
            // Workers may create the folder at the same moment. create_directories then returns
            // false for the one that came second, so the last test accepts a folder that exists by
            // now.
            if (!std::filesystem::is_directory(settings_.outputFolder, error)
                && !std::filesystem::create_directories(settings_.outputFolder, error)
                && !std::filesystem::is_directory(settings_.outputFolder, error))
                throwError("Can't create directory '%s'", settings_.outputFolder.c_str());
            if (prepareConversion(job, ui, result.map.member)) {
                const char* title = job.map->mapTitle();
                result.title = title ? decodeMapText(title) : "<Untitled>";
                runPipeline(job, settings_.stages, ui);
                if (job.succeeded && settings_.afterSuccess)
                    settings_.afterSuccess(job);
            } else if (!job.cancelled() && job.log.errorCount() == 0) {
                // A question answered No: say why the map has no world.
                job.log.beginEntry(kError).appendText("The conversion was not started.");
            }
        }
    } catch (const ErrorText& error) {
        job.log.beginEntry(kError).appendText(error.what());
    } catch (...) {
        // An exception leaving a worker thread would end the program, so unknown ones also become
        // an entry in this map's log.
        job.log.beginEntry(kError).appendText(messageText(nullptr));
    }

    // A map whose run ended whole is done, even when the cancel came meanwhile.
    if (job.succeeded)
        result.outcome = BatchOutcome::Succeeded;
    else
        result.outcome = job.cancelRequested() ? BatchOutcome::Cancelled : BatchOutcome::Failed;
    result.world = job.world;
    // Moved last, since the steps above, the job's interface and both handlers write into it.
    result.log = std::move(job.log);
}

} // namespace brushlight
