#include "job/Pipeline.h"

#include "job/ConversionJob.h"
#include "job/ErrorText.h"
#include "job/UserInterface.h"

namespace brushlight {

namespace {

void runStage(const Stage& stage, ConversionJob& job)
{
    if (stage)
        stage(job);
}

} // namespace

void runPipeline(ConversionJob& job, const PipelineStages& stages, UserInterface& ui)
{
    job.succeeded = false;
    if (job.cancelled())
        return;
    try {
        if (job.doVisibility)
            runStage(stages.visibility, job);
        if (job.cancelled())
            return;
        if (job.doOptfaces)
            runStage(stages.optimizeFaces, job);
        if (job.cancelled())
            return;
        runStage(stages.writeWorld, job);
        if (job.cancelled())
            return;
        if (job.doTextures || job.doBackground)
            runStage(stages.extractResources, job);
        if (job.cancelled())
            return;
        if (job.doSounds)
            runStage(stages.extractSounds, job);
        if (job.cancelled())
            return;
        job.succeeded = true;
    } catch (const ErrorText& error) {
        ui.showMessage(error.what(), MessageStyle::Error);
    } catch (...) {
        ui.showMessage(nullptr, MessageStyle::Error);
    }
}

void startWorker(ConversionJob& job, PipelineStages stages, UserInterface& ui)
{
    if (job.workerThread.joinable())
        job.workerThread.join();
    job.workerRunning = true;
    job.workerThread = std::thread([&job, stages = std::move(stages), &ui] {
        runPipeline(job, stages, ui);
        job.workerRunning = false;
    });
}

} // namespace brushlight
