#pragma once
// The conversion pipeline: the worker thread's body. Each stage is plugged in
// by the code that builds it; an empty stage is skipped.

#include <functional>
#include <string>

namespace brushlight {

class ConversionJob;
class UserInterface;

using Stage = std::function<void(ConversionJob&)>;

struct PipelineStages {
    Stage visibility;       // doVisibility
    Stage optimizeFaces;    // doOptfaces
    Stage writeWorld;       // always
    Stage extractResources; // doTextures or doBackground
    Stage extractSounds;    // doSounds
    // doX3d or the glTF file, run first: the map's light, read before clustering and face
    // optimisation change the faces' fields.
    Stage light;
    // With the light, right after face optimisation: packs the lightmaps
    // (those of merged faces joined) into their pages.
    Stage packLight;
    // Counts the resources the extraction stages are to write
    // (resourcesPlanned); runs right after the world is written.
    Stage countResources;
    // doTextures, right before the world: the texture table the writers read.
    Stage textures;
};

// Runs the stages in order, checking for cancellation before each one that
// runs. A thrown ErrorText is shown once through ui with the error style and
// appended to the log as an error entry; any other failure does the same with
// the unknown-failure text. succeeded is set when every stage ran to its end:
// a cancel that no stage saw (cutShort() false, it came after the last
// stage's last check) leaves the run succeeded. A run cut short after its
// world was written, with resources not yet extracted, says so in a warning
// (resourcesMissingText).
void runPipeline(ConversionJob& job, const PipelineStages& stages, UserInterface& ui);

// For a run cut short after its world was written: "The world was written;
// N of M resources were not ..." when resources are missing, else empty.
std::string resourcesMissingText(const ConversionJob& job);

// Starts runPipeline on the job's worker thread; the worker leaves
// job.worker as the thread's last act.
void startWorker(ConversionJob& job, PipelineStages stages, UserInterface& ui);

} // namespace brushlight
