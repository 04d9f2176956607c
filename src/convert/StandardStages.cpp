#include "convert/StandardStages.h"

#include "base/StagedFile.h"
#include "convert/TextureStage.h"
#include "entities/EntityDriver.h"
#include "extract/ExtractionStage.h"
#include "extract/SoundList.h"
#include "gltf/GltfWorld.h"
#include "job/ConversionJob.h"
#include "job/SideJob.h"
#include "job/SideThreads.h"
#include "light/LightStage.h"
#include "light/LightTable.h"
#include "model/FaceOptimizer.h"
#include "model/MapModel.h"
#include "model/VisibilityClustering.h"
#include "vrml/WorldWriter.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace brushlight {

namespace {

// A world written on a side thread of its own beside the VRML world: its side job,
// its writer and what ended it with an error.
struct SideWorld {
    explicit SideWorld(std::function<void(ConversionJob&)> writer) : write(std::move(writer)) {}
    std::function<void(ConversionJob&)> write;
    ConversionJob job;
    std::exception_ptr failure;
    SideTask task;
    // Set (under the lock, with a notice) as the thread's last act.
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;
};

// Shows the side world's progress as the run's until its thread ends: its
// stage ("Writing X3D file...") and steps.
void followProgress(ConversionJob& job, SideWorld& side)
{
    const char* shown = nullptr;
    std::int32_t done = 0;
    std::unique_lock<std::mutex> hold(side.lock);
    for (bool last = false; !last;) {
        last = side.finished; // one more look after the end, for what it did last
        const ProgressSnapshot now = side.job.progress();
        if (now.stageText && now.stageText != shown) {
            job.setStage(now.stageText, now.stepTotal);
            shown = now.stageText;
            done = 0;
        }
        if (shown && now.stepsDone > done) {
            job.addSteps(now.stepsDone - done);
            done = now.stepsDone;
        }
        if (!last)
            side.ended.wait_for(hold, std::chrono::milliseconds(40));
    }
}

// Waits for the side worlds' tasks however the main thread leaves, first
// stopping those still running when it leaves by an error.
struct SideWorldThreads {
    std::vector<std::unique_ptr<SideWorld>>& sides;
    bool done = false;
    ~SideWorldThreads()
    {
        for (auto& side : sides) {
            if (!done)
                side->job.cancelCount.fetch_add(1);
            side->task = SideTask(); // waits for it
        }
    }
};

} // namespace

// The VRML world on the calling thread and, side by side with it, the X3D
// world and the glTF file, each on a side thread with a side job: a
// log, a progress and a sound list of its own over the shared, read-only map,
// light and texture table. The glTF writer reads wall textures from the
// archives, which no other writer touches: its side job holds them while it
// runs. The log gets the worlds' entries in the order they were written in
// one after the other (VRML, X3D, glTF), whichever finishes first; an error
// stops the worlds after it, as it did when they were written one after the
// other, and the first error in that order ends the stage. A cancel stops
// them all.
void writeWorldWithEntities(ConversionJob& job)
{
    const EntityStep entities = [](MapModel& map, VrmlWriter& writer, ConversionJob& run) {
        convertEntities(map, writer, run);
    };
    // The light's pages are filled and encoded on a side thread of their own
    // (see LightPageStaging), begun by the X3D world's thread, which writes
    // its text meanwhile: the text needs only the lightmaps' places. The
    // VRML world does not draw the pages; the glTF writer waits for their
    // texels in LightTable::fill.
    std::optional<LightPageStaging> pages;
    std::vector<std::unique_ptr<SideWorld>> sides;
    if (job.doX3d)
        sides.push_back(std::make_unique<SideWorld>([&pages](ConversionJob& side) {
            pages.emplace(side.light.get(), x3dWorldPath(side.outputFileName));
            writeX3dWorld(side, *pages);
        }));
    if (job.writesGlb())
        sides.push_back(std::make_unique<SideWorld>(writeGlbWorld));
    if (sides.empty()) {
        writeWorld(job, entities);
        return;
    }
    for (auto& side : sides)
        prepareSideJob(side->job, job);
    if (job.writesGlb())
        moveArchives(job.resources(), sides.back()->job.resources());

    const StagedFileGroup::InEffect commits = StagedFileGroup::inEffect();
    std::exception_ptr failure;
    {
        SideWorldThreads threads{sides};
        for (std::size_t i = 0; i < sides.size(); ++i) {
            SideWorld* side = sides[i].get();
            side->task = SideTask([side, later = i + 1, &sides, commits] {
                // A batch's deferred commits cover this thread's files too.
                const StagedFileGroup::Scope together(commits);
                try {
                    side->write(side->job);
                } catch (...) {
                    side->failure = std::current_exception();
                    for (std::size_t k = later; k < sides.size(); ++k)
                        sides[k]->job.cancelCount.fetch_add(1);
                }
                const std::lock_guard<std::mutex> hold(side->lock);
                side->finished = true;
                side->ended.notify_all();
            });
        }
        try {
            if (writeWorld(job, entities))
                for (auto& side : sides)
                    followProgress(job, *side);
        } catch (...) {
            failure = std::current_exception();
            for (auto& side : sides)
                side->job.cancelCount.fetch_add(1);
        }
        threads.done = true;
    } // every side world's task has ended here

    if (job.writesGlb())
        moveArchives(sides.back()->job.resources(), job.resources());
    for (auto& side : sides) {
        job.log.appendLog(side->job.log);
        // A side world stopped by the run's cancel cut the run short.
        if (side->job.cutShort() && job.cancelRequested())
            job.cancelled();
        if (!failure)
            failure = side->failure;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void writeX3dWorld(ConversionJob& job, LightPageStaging& pages)
{
    // The X3D world converts the same entities again: what they log is in the
    // log once already.
    const EntityStep quietEntities = [](MapModel& map, VrmlWriter& writer, ConversionJob& run) {
        MessageLog told = std::move(run.log);
        run.log = MessageLog();
        try {
            convertEntities(map, writer, run);
        } catch (...) {
            run.log = std::move(told);
            throw;
        }
        run.log = std::move(told);
    };
    // The lightmap pages, encoded and written to the disk while the world is
    // written, are put in their place after it.
    if (!writeWorld(job, quietEntities, WorldFormat::x3d))
        return;
    std::vector<std::unique_ptr<StagedFile>> staged = pages.take();
    commitLightPages(staged, job.log);
}

PipelineStages standardStages()
{
    PipelineStages stages;
    stages.light = readMapLight;
    stages.visibility = [](ConversionJob& job) { clusterVisibility(*job.map, job); };
    stages.optimizeFaces = [](ConversionJob& job) { optimizeFaces(*job.map, job); };
    stages.packLight = packMapLight;
    stages.textures = resolveWorldTextures;
    stages.writeWorld = writeWorldWithEntities;
    stages.extractResources = extractTexturesAndBackground;
    stages.extractSounds = extractSounds;
    stages.countResources = countResources;
    return stages;
}

} // namespace brushlight
