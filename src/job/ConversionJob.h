#pragma once
// ConversionJob: everything one conversion needs. The user interface fills it,
// the worker thread runs the pipeline on it, and the result is read back from
// its log. It is made of four parts, each usable on its own:
//
//   ConversionOptions    what the user chose (plain values)
//   RunState             the worker thread, progress, cancelling, the result
//   ConversionResources  the open archives, the map, palette, texture sizes, sounds
//   MessageLog log       the run's information, warnings and errors
//
// The parts are its bases, so a stage writes job.doTextures, job.setStage() or
// job.map, and code that needs one part only takes it (job.options()).

#include "job/ConversionOptions.h"
#include "job/ConversionResources.h"
#include "job/MessageLog.h"
#include "job/RunState.h"

namespace brushlight {

class ConversionJob : public ConversionOptions, public RunState, public ConversionResources {
public:
    ConversionJob() = default;
    // Waits for a worker that still runs before any part is destroyed.
    ~ConversionJob() { joinWorker(); }
    ConversionJob(const ConversionJob&) = delete;
    ConversionJob& operator=(const ConversionJob&) = delete;

    ConversionOptions& options() noexcept { return *this; }
    const ConversionOptions& options() const noexcept { return *this; }
    RunState& run() noexcept { return *this; }
    const RunState& run() const noexcept { return *this; }
    ConversionResources& resources() noexcept { return *this; }
    const ConversionResources& resources() const noexcept { return *this; }

    MessageLog log;
};

} // namespace brushlight
