#include "vrml/FacesetPipeline.h"

#include "base/Processors.h"
#include "job/ConversionJob.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <thread>

namespace brushlight {

namespace {

// The threads for a model of `corners` corners, the writer's included: 1
// when they are too few to share.
std::size_t threadsFor(std::size_t corners, std::size_t facesets)
{
    const unsigned processors = usableProcessors();
    if (processors < 2 || corners < FacesetPipeline::kMinCornersToShare)
        return 1;
    return std::min({std::size_t{processors}, std::size_t{FacesetPipeline::kMaxThreads}, facesets,
                     corners / FacesetPipeline::kCornersPerThread});
}

// The corners of a faceset's faces.
std::size_t cornersOf(const ModelFaces& faces, const Faceset& set)
{
    std::size_t corners = 0;
    for (std::int32_t f = set.first; f < set.first + set.count; ++f)
        corners += static_cast<std::size_t>(std::max<std::int32_t>(faces.pairs[f].face->numedges, 0));
    return corners;
}

// The corners of the facesets of faces in order.
std::size_t cornersOf(const ModelFaces& faces, const std::vector<std::int32_t>& order)
{
    std::size_t total = 0;
    for (const std::int32_t index : order)
        total += cornersOf(faces, faces.facesets[static_cast<std::size_t>(index)]);
    return total;
}

// Looks again and again, for at most kSpinTime, whether done() holds yet
// (the yield leaves the processor to others meanwhile); false when it did
// not in that time, and the caller sleeps until it does.
template <typename Done>
bool lookFor(Done done)
{
    const auto until = std::chrono::steady_clock::now() + FacesetPipeline::kSpinTime;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

FacesetPipeline::FacesetPipeline(std::size_t corners, std::size_t facesets)
{
    const std::size_t threads = threadsFor(corners, facesets);
    if (threads < 2)
        return;
    helpers_ = threads - 1;
    working_.fetch_add(1);
    try {
        first_ = SideTask(std::function<void()>([this, others = helpers_ - 1] { help(others); }));
    } catch (...) {
        working_.fetch_sub(1);
        helpers_ = 0; // no thread to be had: the writer's thread prepares every record
    }
}

FacesetPipeline::FacesetPipeline(const ConversionJob& job, const ModelFaces& faces, std::vector<std::int32_t> order,
                                 const PrepareSettings& settings)
    : FacesetPipeline(cornersOf(faces, order), order.size())
{
    start(job, faces, std::move(order), settings);
}

void FacesetPipeline::start(const ConversionJob& job, const ModelFaces& faces, std::vector<std::int32_t> order,
                            const PrepareSettings& settings)
{
    job_ = &job;
    faces_ = &faces;
    order_ = std::move(order);
    settings_ = settings;
    // The texture sizes come from the job's tables, read here on the writer's thread.
    sizes_.reserve(order_.size());
    std::vector<std::size_t> corners(order_.size(), 0);
    std::size_t total = 0;
    for (std::size_t place = 0; place < order_.size(); ++place) {
        const Faceset& set = faces.facesets[static_cast<std::size_t>(order_[place])];
        sizes_.push_back(facesetTextureSize(job, faces, set));
        corners[place] = cornersOf(faces, set);
        total += corners[place];
    }
    const bool shared = helpers_ > 0 && order_.size() >= 2 && total >= kMinCornersToShare;
    if (!shared)
        helpers_ = 0; // those woken find no task and leave
    // Alone, the writer's thread prepares the records in its order, and lays
    // no list out apart (that would only add a copy).
    settings_.formatLists = settings_.formatLists && shared;
    // With formatLists, the pieces of the Coordinate points have the slots
    // after the order's.
    pieces_ = settings_.formatLists ? coordinatePieces(faces) : 0;
    slots_ = std::make_unique<Slot[]>(order_.size() + pieces_);
    // The claim order: the tasks by their estimated time, the longest first,
    // so that the last to end is a short one. Per corner, a faceset's texture
    // coordinates (sorted twice) take about 3 units and its shape 2; a point
    // of the Coordinate points about 2.
    std::vector<std::size_t> weights;
    for (std::size_t piece = 0; piece < pieces_; ++piece) {
        tasks_.push_back({static_cast<std::uint32_t>(order_.size() + piece), 0});
        weights.push_back(2 * std::min(kPointsPerPiece, faces.vertexList.size() - piece * kPointsPerPiece));
    }
    for (std::size_t place = 0; place < order_.size(); ++place) {
        Slot& slot = slots_[place];
        slot.parts = shared && corners[place] >= kMinCornersToSplit ? 2 : 1;
        slot.partsLeft.store(slot.parts);
        for (std::uint32_t part = 0; part < slot.parts; ++part) {
            tasks_.push_back({static_cast<std::uint32_t>(place), part});
            weights.push_back((slot.parts == 1 ? 5 : part == 0 ? 2 : 3) * corners[place]);
        }
    }
    if (shared) {
        std::vector<std::size_t> byWeight(tasks_.size());
        std::iota(byWeight.begin(), byWeight.end(), std::size_t{0});
        std::stable_sort(byWeight.begin(), byWeight.end(),
                         [&](std::size_t a, std::size_t b) { return weights[a] > weights[b]; });
        std::vector<Task> sorted;
        sorted.reserve(tasks_.size());
        for (const std::size_t t : byWeight)
            sorted.push_back(tasks_[t]);
        tasks_.swap(sorted);
    } else {
        // Nothing for the helpers: every task is the writer's.
        next_.store(tasks_.size());
    }
    publish();
}

void FacesetPipeline::publish()
{
    published_.store(true, std::memory_order_release);
    published_.notify_all();
}

FacesetPipeline::~FacesetPipeline()
{
    // Nothing more to claim: the tasks finish the record they hold and end.
    // (Never started: the helpers find the empty task list.)
    if (!published_.load())
        publish();
    next_.store(tasks_.size());
    // The helpers end right after their last task: this thread looks for
    // that for a while before it sleeps until their tasks end, as a sleep
    // would end with a wake's delay.
    lookFor([this] { return working_.load(std::memory_order_acquire) == 0; });
    first_ = SideTask();
}

void FacesetPipeline::awaitTasks()
{
    if (!lookFor([this] { return published_.load(std::memory_order_acquire); }))
        published_.wait(false, std::memory_order_acquire);
}

void FacesetPipeline::help(std::size_t others)
{
    const auto work = [this] {
        awaitTasks();
        while (prepareNext()) {
        }
        working_.fetch_sub(1, std::memory_order_release);
    };
    std::vector<SideTask> woken;
    try {
        for (std::size_t t = 0; t < others && !(published_.load() && next_.load() >= tasks_.size()); ++t) {
            working_.fetch_add(1);
            try {
                woken.emplace_back(std::function<void()>(work));
            } catch (...) {
                working_.fetch_sub(1);
                throw;
            }
        }
    } catch (...) {
        // No thread to be had: those woken so far and the writer's do the work.
    }
    work();
}

bool FacesetPipeline::prepareNext()
{
    for (std::size_t claim = next_.fetch_add(1); claim < tasks_.size(); claim = next_.fetch_add(1)) {
        const Task task = tasks_[claim];
        if (!slots_[task.place].claimed[task.part].exchange(true)) {
            prepare(task.place, task.part);
            return true;
        }
    }
    return false;
}

void FacesetPipeline::prepare(std::size_t place, std::uint32_t part)
{
    Slot& slot = slots_[place];
    const bool points = place >= order_.size();
    const ConversionJob& job = *job_;
    const ModelFaces& faces = *faces_;
    const Faceset& set = faces.facesets[static_cast<std::size_t>(order_[points ? 0 : place])];
    const bool whole = slot.parts == 1;
    try {
        if (points)
            formatCoordinatePoints(job, faces, settings_, place - order_.size(), slot.record.coordIndex);
        if (!points && part == 0)
            prepareFacesetShape(job, faces, set, settings_, slot.record);
        if (!points && (part == 1 || whole))
            prepareFacesetTexCoords(job, faces, set, sizes_[place], settings_, slot.record);
    } catch (...) {
        slot.errors[part] = std::current_exception();
    }
    // The last part to end sees what the other one stored.
    if (slot.partsLeft.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (!points && !slot.errors[0] && !slot.errors[1]) {
        try {
            finishPreparedFaceset(job, faces, set, sizes_[place], settings_, slot.record);
        } catch (...) {
            slot.errors[part] = std::current_exception();
        }
    }
    slot.ready.store(true, std::memory_order_release);
    slot.ready.notify_all();
}

void FacesetPipeline::finish(std::size_t place)
{
    Slot& slot = slots_[place];
    for (std::uint32_t part = 0; part < slot.parts; ++part)
        if (!slot.ready.load(std::memory_order_acquire) && !slot.claimed[part].exchange(true))
            prepare(place, part);
    // Other threads hold the rest: this one does tasks of the claim order
    // meanwhile, while some are left, then waits.
    while (!slot.ready.load(std::memory_order_acquire) && prepareNext()) {
    }
    slot.ready.wait(false, std::memory_order_acquire);
    for (const std::exception_ptr& error : slot.errors)
        if (error)
            std::rethrow_exception(error);
}

bool FacesetPipeline::take(std::int32_t index, PreparedFaceset& out)
{
    if (taken_ >= order_.size() || order_[taken_] != index)
        return false;
    const std::size_t place = taken_++;
    finish(place);
    out = std::move(slots_[place].record);
    if (place == 0)
        for (std::size_t piece = 0; piece < pieces_; ++piece) {
            finish(order_.size() + piece);
            out.coordinatePoints.push_back(std::move(slots_[order_.size() + piece].record.coordIndex));
        }
    return true;
}

} // namespace brushlight
