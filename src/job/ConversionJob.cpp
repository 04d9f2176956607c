/*
 * Holds the option table and the progress state of a conversion job. Each table row carries a
 * pointer to a job member, so the constructor sets the defaults by walking the rows, and
 * findOption gives callers the row through which a named flag is reached. The progress methods
 * share one lock, which keeps stage text and total a matching pair.
 */
#include "job/ConversionJob.h"

#include "input/PakArchive.h"

#include <algorithm>
#include <cstring>

namespace brushlight {

namespace {

// Stored in this order and ended by a row whose control id is 0.
const OptionRow kOptionRows[] = {
    {"doTextures", 1001, "Extract &textures", 1, &ConversionJob::doTextures},
    {"doBackground", 1002, "Extract &background", 1, &ConversionJob::doBackground},
    {"doSounds", 1022, "Extract sou&nds", 0, &ConversionJob::doSounds},
    {"doStaticSnds", 40001, "&Static Sounds", 0, &ConversionJob::doStaticSnds},
    {"doAnimSnds", 40002, "&Animated Sounds", 1, &ConversionJob::doAnimSnds},
    {"doModelSnds", 40003, "Sub&model Sounds", 1, &ConversionJob::doModelSnds},
    {"doStereoSnd", 40004, "&Enable Stereo", 1, &ConversionJob::doStereoSnd},
    {"doCrossLevel", 40006, "Allow Crosslevel &Jumps", 0, &ConversionJob::doCrossLevel},
    {"doEffects", 40007, "Import &Effects", 0, &ConversionJob::doEffects},
    {"doMessages", 40005, "Import Help &Messages", 1, &ConversionJob::doMessages},
    {"doSubmodels", 1017, "Import sub&models", 0, &ConversionJob::doSubmodels},
    {"doOverwrite", 1021, "Always over&write resources", 0, &ConversionJob::doOverwrite},
    {"doAnimation", 1030, "Enable &animation", 0, &ConversionJob::doAnimation},
    {"doOptfaces", 1020, "&Optimize faces", 1, &ConversionJob::doOptfaces},
    {"doVisibility", 1025, "Optimize &visibility", 0, &ConversionJob::doVisibility},
    {"doCompress", 1023, "Comp&ress output VRML file", 1, &ConversionJob::doCompress},
    {nullptr, 0, nullptr, 0, nullptr},
};

// Leaves out the end row: 17 rows give 16 options. The loops below stop at that row instead of
// using the count.
constexpr std::size_t kOptionCount = sizeof kOptionRows / sizeof kOptionRows[0] - 1;

} // namespace

std::span<const OptionRow> optionTable() { return {kOptionRows, kOptionCount}; }

const OptionRow* findOption(const char* name)
{
    // The end row has a null name, so the control id is tested before strcmp sees it. Names must
    // match in letter case.
    for (const OptionRow* row = kOptionRows; row->controlId != 0; ++row)
        if (std::strcmp(row->name, name) == 0)
            return row;
    return nullptr;
}

ConversionJob::ConversionJob()
{
    for (const OptionRow* row = kOptionRows; row->controlId != 0; ++row)
        this->*(row->flag) = row->defaultValue;
}

ConversionJob::~ConversionJob()
{
    // Destroying a std::thread that is still joinable ends the program, so this waits for the
    // worker, while the job's members still exist.
    if (workerThread.joinable())
        workerThread.join();
}

void ConversionJob::setStage(const char* text, std::int32_t total)
{
    std::lock_guard<std::mutex> lock(progressLock);
    stepsDone.store(0, std::memory_order_relaxed);
    // At least 1, so a stage with no steps still has a nonzero total; 0 is what resetProgress
    // sets.
    stepTotal = std::max(total, 1);
    stageText = text;
}

ProgressSnapshot ConversionJob::progress() const
{
    std::lock_guard<std::mutex> lock(progressLock);
    return {stageText, stepTotal, stepsDone.load(std::memory_order_relaxed)};
}

void ConversionJob::resetProgress()
{
    std::lock_guard<std::mutex> lock(progressLock);
    // The stage text is kept, so a snapshot taken now shows the last text with a total of 0.
    stepTotal = 0;
    stepsDone.store(0, std::memory_order_relaxed);
}

} // namespace brushlight
