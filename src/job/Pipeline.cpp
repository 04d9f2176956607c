#include "job/Pipeline.h"

#include "base/ErrorText.h"
#include "job/ConversionJob.h"
#include "job/UserInterface.h"

namespace brushlight {

void runPipeline(ConversionJob& job, const PipelineStages& stages, UserInterface& ui)
{
    job.succeeded = false;
    // Each stage with the option test that enables it, in pipeline order. The
    // tests run just before their stage, since an earlier stage may turn an
    // option off (clustering drops the background when no cluster sees the sky).
    using Enabled = bool (*)(const ConversionJob&);
    const std::pair<Enabled, const Stage*> order[] = {
        {[](const ConversionJob& j) { return j.doX3d || j.writesGlb(); }, &stages.light},
        {[](const ConversionJob& j) { return j.doVisibility != 0; }, &stages.visibility},
        {[](const ConversionJob& j) { return j.doOptfaces != 0; }, &stages.optimizeFaces},
        {[](const ConversionJob& j) { return j.doX3d || j.writesGlb(); }, &stages.packLight},
        {[](const ConversionJob& j) { return j.doTextures != 0; }, &stages.textures},
        {[](const ConversionJob&) { return true; }, &stages.writeWorld},
        {[](const ConversionJob& j) { return j.doTextures || j.doBackground; }, &stages.extractResources},
        {[](const ConversionJob& j) { return j.doSounds != 0; }, &stages.extractSounds},
    };
    job.resetCutShort();
    job.resourcesPlanned = -1;
    job.resourcesHandled = 0;
    try {
        if (job.cancelled())
            return;
        for (const auto& [enabled, stage] : order) {
            if (!*stage || !enabled(job))
                continue;
            if (job.cancelled())
                break;
            (*stage)(job);
            // A world stage that stopped for a cancel wrote no world.
            if (stage == &stages.writeWorld && stages.countResources && !job.cutShort())
                stages.countResources(job);
        }
        // Every stage stops where it sees a cancel; one that none of them saw
        // came after the last stage's work, and the run is whole.
        job.succeeded = !job.cutShort();
        if (const std::string missing = resourcesMissingText(job); !job.succeeded && !missing.empty())
            job.log.beginEntry(kWarning).appendText(missing);
    } catch (const ErrorText& error) {
        // The failure is counted in the log too, so its summary tells the truth.
        job.log.beginEntry(kError).appendText(error.text());
        ui.showMessage(error.what(), MessageStyle::Error);
    } catch (...) {
        job.log.beginEntry(kError).appendText(kUnknownFailureText);
        ui.showMessage(nullptr, MessageStyle::Error);
    }
}

std::string resourcesMissingText(const ConversionJob& job)
{
    if (job.resourcesPlanned <= job.resourcesHandled || !job.cutShort())
        return {};
    return "The world was written; " + std::to_string(job.resourcesPlanned - job.resourcesHandled) + " of "
        + std::to_string(job.resourcesPlanned)
        + " resources were not (interrupted): run again with the same options to complete them.";
}

void startWorker(ConversionJob& job, PipelineStages stages, UserInterface& ui)
{
    if (job.workerThread.joinable())
        job.workerThread.join();
    job.worker.set(1);
    job.workerThread = std::thread([&job, stages = std::move(stages), &ui] {
        runPipeline(job, stages, ui);
        job.worker.leave();
    });
}

} // namespace brushlight
