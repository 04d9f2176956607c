#pragma once
// Faceset pipeline: prepares a model's facesets (prepareFaceset: outlines and
// texture coordinates, which need no writer state) on a few threads while
// the writer's thread takes each record in the order it writes them and
// writes its text. The text is the same as with no threads: the records are
// what the writer would compute itself, and the writer alone touches its
// state (node ids, the shared texture coordinates, progress).
//
//   FacesetPipeline pipeline(job, faces, writtenFacesets(job, model, faces), prepareSettings(writer));
//   PreparedFaceset record;
//   if (!pipeline.take(index, record)) ... prepare it here
//
// The threads may also be woken before the faces are collected
// (FacesetPipeline(corners), then start): they wait for the tasks, looking
// for them for a while (kSpinTime) before they sleep, so that the wakes'
// delay passes while the writer's thread collects the faces.
//
// The other threads are the process's side threads (SideTask), woken rather
// than started (a start costs some 35 us). They take part only for enough
// work (kMinCornersToShare corners), never more than the processors the
// process may use or (when they are known) than facesets to share; with one
// processor the writer's thread prepares every record itself. The writer's
// thread wakes one of them, which wakes the others, so that the writer is
// soon back at its own text. The side threads claim the longest tasks first
// (by an estimate from their corners and points), so that the last to finish
// is a short one, and prepare a large faceset's shape and texture
// coordinates on two threads; the writer's thread prepares the record it
// takes itself when no other thread has claimed it yet, and while another
// prepares it, does the next tasks of the claim order. An error thrown while a
// record is prepared is thrown again by take of that record.
//
// With threads, and formatLists in the settings, the records also hold the
// text of their big lists (see PreparedFaceset), and the first one the
// model's Coordinate points, laid out in pieces that are tasks of their own:
// what is left on the writer's thread is little more than copying text.

#include "job/SideThreads.h"
#include "vrml/GeometryWriter.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace brushlight {

class FacesetPipeline {
public:
    // Fewer corners than this are prepared on the writer's thread: waking
    // threads and handing records over would cost about as much as
    // preparing them.
    static constexpr std::size_t kMinCornersToShare = 1024;
    // Corners each further thread should have to prepare, at least.
    static constexpr std::size_t kCornersPerThread = 256;
    // With threads, a faceset of this many corners is prepared in two parts
    // at once (see Slot).
    static constexpr std::size_t kMinCornersToSplit = 512;
    // At most this many threads in all (the writer's one included).
    static constexpr unsigned kMaxThreads = 8;
    // With threads to share the work, the records of facesets of at least
    // this many corners also get their big lists laid out (formatLists in the
    // settings), which the writer's thread then appends as they are: below
    // it a list's text costs less than handing it over.
    static constexpr std::size_t kMinCornersToFormat = 16;

    // How long a woken thread waits for start by looking again and again
    // (start follows soon; a thread that slept again would take as long to
    // wake as it took at first), before it sleeps until start; and how long
    // the end looks for the helpers to be done before it sleeps.
    static constexpr std::chrono::microseconds kSpinTime{500};

    // Wakes the threads for a model of `corners` corners (its kept faces')
    // in at most `facesets` facesets, ahead of its tasks, which start hands
    // over once the faces are collected: the threads get going meanwhile.
    // (Those that find no task leave.)
    explicit FacesetPipeline(std::size_t corners, std::size_t facesets = SIZE_MAX);
    // The tasks: order holds the indexes of the facesets of faces, in the
    // order take asks for them. Once, before take.
    void start(const ConversionJob& job, const ModelFaces& faces, std::vector<std::int32_t> order,
               const PrepareSettings& settings);
    // Both at once.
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
    std::size_t helpers() const noexcept { return helpers_; }

private:
    // A record and the state of its task's parts: one, or for a large
    // faceset two (prepareFacesetShape, prepareFacesetTexCoords) that two
    // threads may prepare at once; the thread that ends the last part
    // finishes the record.
    struct Slot {
        PreparedFaceset record;
        std::exception_ptr errors[2]; // per part
        std::uint32_t parts = 1; // set before any thread starts
        std::atomic<bool> claimed[2] = {false, false};
        std::atomic<std::uint32_t> partsLeft{1};
        std::atomic<bool> ready{false};
    };
    // A task: a part of a slot's work.
    struct Task {
        std::uint32_t place;
        std::uint32_t part;
    };

    // Claims the next task of the claim order that is not claimed yet and
    // does it; false when none is left.
    bool prepareNext();
    // Does a part of a slot just claimed; the last part finishes the record.
    void prepare(std::size_t place, std::uint32_t part);
    // The slot's parts done: by this thread those no other has claimed,
    // the others waited for (doing other tasks meanwhile). Rethrows an error
    // of theirs.
    void finish(std::size_t place);
    // A helper's work: wakes `others` more helpers, then does tasks while
    // some are left and waits for the ones it woke.
    void help(std::size_t others);

    // Hands the tasks over to the threads (set once, by start or the end).
    void publish();
    // A helper's wait for the tasks (see kSpinTime).
    void awaitTasks();

    // Set by start, before the threads read them.
    const ConversionJob* job_ = nullptr;
    const ModelFaces* faces_ = nullptr;
    std::vector<std::int32_t> order_;
    PrepareSettings settings_; // formatLists only with threads
    std::vector<std::uint32_t> sizes_; // per place in the order: the texture size slot
    // The tasks: the parts of the places of the order, and with formatLists
    // the pieces of the Coordinate points (places from order_.size(), each
    // slot's record holding its piece as its coordIndex); in the order they
    // are claimed in.
    std::vector<Task> tasks_;
    std::size_t pieces_ = 0;
    std::unique_ptr<Slot[]> slots_; // per task place
    std::atomic<std::size_t> next_{0}; // where the claim order is to be read on
    std::size_t taken_ = 0;            // the next place take hands out
    std::size_t helpers_ = 0;
    std::atomic<bool> published_{false};
    // The helpers woken and not yet done with their tasks.
    std::atomic<std::size_t> working_{0};
    // The first helper's task (it waits for the ones it woke); last, so that
    // it has ended before the rest is destroyed.
    SideTask first_;
};

} // namespace brushlight
