#pragma once
// BatchRun: converts many maps into one output folder, several at a time.
// Each map gets a ConversionJob of its own (its own archives, map, log and
// progress), prepared and run on one of the batch's worker threads; the jobs
// share nothing but the registry of claimed output files (so a texture used by
// ten maps is written once, by the first) and the cancel count. Questions the
// preparation asks go to the front end one at a time, and an answer holds for
// every later job asking the same question; the message a failed run shows
// goes into that map's log as an error entry.
//
//   BatchRun batch(maps, {folder, workers, configure, standardStages()}, ui);
//   batch.start();
//   while (!batch.finished()) { ... batch.mapsDone() ... }
//   batch.wait();
//   for (const BatchResult& r : batch.results()) ...

#include "job/ConversionJob.h"
#include "job/MessageLog.h"
#include "job/Pipeline.h"
#include "job/ResourceClaims.h"
#include "base/RunningCount.h"
#include "base/StagedFile.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace brushlight {

class UserInterface;

// One map of a batch.
struct BatchMap {
    std::string inputFile; // the .pak archive holding it, or the .bsp file itself
    std::string member;    // its member in the archive (maps/base1.bsp); empty for a .bsp file

    // The member name, or the .bsp file's name without its folder.
    std::string name() const;
};

enum class BatchOutcome { NotStarted, Succeeded, Failed, Cancelled };

// What became of one map.
struct BatchResult {
    BatchMap map;
    BatchOutcome outcome = BatchOutcome::NotStarted;
    std::string title;      // the map's title, "<Untitled>" without one; empty when it could not be read
    std::string outputFile; // the world file
    WorldSummary world;     // faces and file size of the written world
    MessageLog log;         // the job's log, with its error and warning counts
};

struct BatchSettings {
    std::string outputFolder; // every world goes here under its default name
    int workers = 1;          // at least 1; never more threads than maps
    // Puts the run's options into a fresh job (flags, numbers, primary PACK file).
    std::function<void(ConversionJob&)> configure;
    PipelineStages stages;
    // Run on the worker after a job has succeeded (e.g. its web page); may be empty.
    Stage afterSuccess;
};

// The files a batch writes (worlds, pages, textures, sounds) are committed
// together (StagedFileGroup): one sync of the file system for many worlds
// instead of one per file, before any of them takes its target's place.
// A world is in place once wait() has returned; a file that fails then makes
// its map fail, with the reason in its log.
class BatchRun {
public:
    BatchRun(std::vector<BatchMap> maps, BatchSettings settings, UserInterface& ui);
    // Cancels what still runs and waits for it.
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Starts the worker threads; each takes the next map not yet taken.
    void start();
    // True once every worker has ended.
    bool finished() const { return runningWorkers_.none(); }
    // Waits until every worker has ended or the time has passed; true when
    // they all have (the last one to end wakes the wait at once).
    bool waitUntilFinished(std::chrono::milliseconds limit) const { return runningWorkers_.waitForNone(limit); }
    // Joins the workers and puts the files they wrote in place; the results
    // are complete afterwards.
    void wait();

    std::int32_t mapCount() const noexcept { return static_cast<std::int32_t>(results_.size()); }
    std::int32_t mapsDone() const noexcept { return mapsDone_.load(); }

    // Any non-zero value stops every job at its next check; maps not yet taken
    // are not started. The front end's Ctrl-C raises it.
    std::atomic<std::int32_t> cancelCount{0};

    // One per map, in the order given. Read them after wait().
    const std::vector<BatchResult>& results() const noexcept { return results_; }
    // Moves them out (after wait()).
    std::vector<BatchResult> takeResults() noexcept { return std::move(results_); }

private:
    class JobInterface;
    class QuestionGate;

    void work();
    void convert(BatchResult& result);

    BatchSettings settings_;
    UserInterface& ui_;
    std::vector<BatchResult> results_;
    ResourceClaims claims_;
    std::vector<std::thread> workers_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::int32_t> mapsDone_{0};
    RunningCount runningWorkers_;
    std::unique_ptr<QuestionGate> questions_;
    StagedFileGroup stagedFiles_;
};

// The number of workers when none is asked for: the processor's threads (1
// when that cannot be told).
int defaultWorkerCount();

} // namespace brushlight
