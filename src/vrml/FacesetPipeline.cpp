#include "vrml/FacesetPipeline.h"

#include "base/Processors.h"
#include "job/ConversionJob.h"

#include <algorithm>
#include <thread>


namespace brushlight {

FacesetPipeline::FacesetPipeline(const ConversionJob& job, const ModelFaces& faces, std::vector<std::int32_t> order,
                                 const PrepareSettings& settings)
    : job_(job), faces_(faces), order_(std::move(order)), settings_(settings),
      slots_(std::make_unique<Slot[]>(order_.size()))
{
    // The texture sizes come from the job's tables, read here on the writer's thread.
    sizes_.reserve(order_.size());
    std::size_t corners = 0;
    for (const std::int32_t i : order_) {
        const Faceset& set = faces_.facesets[static_cast<std::size_t>(i)];
        sizes_.push_back(facesetTextureSize(job_, faces_, set));
        for (std::int32_t f = set.first; f < set.first + set.count; ++f)
            corners += static_cast<std::size_t>(std::max<std::int32_t>(faces_.pairs[f].face->numedges, 0));
    }
    const unsigned processors = usableProcessors();
    if (processors <= 1 || order_.size() < 2 || corners < kMinCornersToShare)
        return;
    const std::size_t threads = std::min({std::size_t{processors}, std::size_t{kMaxThreads}, order_.size(),
                                          corners / kCornersPerThread});
    for (std::size_t t = 1; t < threads; ++t)
        threads_.emplace_back(std::function<void()>([this] {
            while (prepareNext()) {
            }
        }));
}

FacesetPipeline::~FacesetPipeline()
{
    // Nothing more to claim: the tasks finish the record they hold and end.
    next_.store(order_.size());
    threads_.clear();
}

bool FacesetPipeline::prepareNext()
{
    const std::size_t place = next_.fetch_add(1);
    if (place >= order_.size())
        return false;
    Slot& slot = slots_[place];
    try {
        prepareFaceset(job_, faces_, faces_.facesets[static_cast<std::size_t>(order_[place])], sizes_[place],
                       settings_, slot.record);
    } catch (...) {
        slot.error = std::current_exception();
    }
    slot.ready.store(true, std::memory_order_release);
    slot.ready.notify_all();
    return true;
}

bool FacesetPipeline::take(std::int32_t index, PreparedFaceset& out)
{
    if (taken_ >= order_.size() || order_[taken_] != index)
        return false;
    Slot& slot = slots_[taken_];
    // Prepares records here too while the one wanted is not ready and some
    // are left to claim; then waits for the thread that holds it.
    while (!slot.ready.load(std::memory_order_acquire) && next_.load() < order_.size())
        prepareNext();
    slot.ready.wait(false, std::memory_order_acquire);
    ++taken_;
    if (slot.error)
        std::rethrow_exception(slot.error);
    out = std::move(slot.record);
    return true;
}

} // namespace brushlight
