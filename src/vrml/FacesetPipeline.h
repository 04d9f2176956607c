#pragma once
// Faceset pipeline: prepares a model's facesets (prepareFaceset: outlines and
// texture coordinates, which need no writer state) on a few threads, in the
// order the writer writes them, while the writer's thread takes each record
// in turn and writes its text. The text is the same as with no threads: the
// records are what the writer would compute itself, and the writer alone
// touches its state (node ids, the shared texture coordinates, progress).
//
//   FacesetPipeline pipeline(job, faces, writtenFacesets(job, model, faces), prepareSettings(writer));
//   PreparedFaceset record;
//   if (!pipeline.take(index, record)) ... prepare it here
//
// The other threads are the process's side threads (SideTask), woken rather
// than started (a start costs some 35 us). They take part only for enough
// work (kMinCornersToShare corners), never more than the processors the
// process may use or than facesets to share; with one processor the writer's
// thread prepares every record itself. The writer's thread prepares records
// too when the next is not claimed yet. An error thrown while a record is
// prepared is thrown again by take of that record.

#include "job/SideThreads.h"
#include "vrml/GeometryWriter.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace brushlight {

class FacesetPipeline {
public:
    // Fewer corners than this are prepared on the writer's thread: waking a
    // thread and handing records over cost about as much as preparing a
    // few thousand corners.
    static constexpr std::size_t kMinCornersToShare = 4096;
    // Corners each further thread should have to prepare, at least.
    static constexpr std::size_t kCornersPerThread = 2048;
    // At most this many threads in all (the writer's one included): beyond
    // it the writer's own text is the bottleneck.
    static constexpr unsigned kMaxThreads = 8;

    // order: the indexes of the facesets of faces, in the order take asks for them.
    FacesetPipeline(const ConversionJob& job, const ModelFaces& faces, std::vector<std::int32_t> order,
                    const PrepareSettings& settings);
    ~FacesetPipeline();
    FacesetPipeline(const FacesetPipeline&) = delete;
    FacesetPipeline& operator=(const FacesetPipeline&) = delete;

    // Moves the record of faceset `index` into out when it is the next one of
    // the order, waiting for it (or preparing it) as needed; false (out
    // untouched) when it is not. Throws what preparing it threw.
    bool take(std::int32_t index, PreparedFaceset& out);

    // The number of threads besides the writer's that prepare records.
    std::size_t helpers() const noexcept { return threads_.size(); }

private:
    struct Slot {
        PreparedFaceset record;
        std::exception_ptr error;
        std::atomic<bool> ready{false};
    };

    // Claims the next record of the order and prepares it; false when none is left.
    bool prepareNext();

    const ConversionJob& job_;
    const ModelFaces& faces_;
    const std::vector<std::int32_t> order_;
    const PrepareSettings settings_;
    std::vector<std::uint32_t> sizes_; // per place in the order: the texture size slot
    std::unique_ptr<Slot[]> slots_;
    std::atomic<std::size_t> next_{0}; // the next place to claim
    std::size_t taken_ = 0;            // the next place take hands out
    // The side threads' tasks; last, so that they have ended before the rest
    // is destroyed.
    std::vector<SideTask> threads_;
};

} // namespace brushlight
