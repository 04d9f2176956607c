#pragma once
// ConversionJob: everything one conversion needs. The user interface fills it,
// the worker thread runs the pipeline on it, and the result is read back from
// its log. It owns the open archives, the loaded map, the palette, the texture
// size slots and the sound list.

#include "base/GrowableArray.h"
#include "base/Palette.h"
#include "job/MessageLog.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace brushlight {

class PakArchive;
class MapModel;
class ResourceClaims;

// Texture-size slot values besides a real size.
inline constexpr std::uint32_t kTextureSizeUnknown = 0;
inline constexpr std::uint32_t kTextureMissing = 0xFFFFFFFFu;

// What the world writer reports about the world it wrote (all 0 until then).
struct WorldSummary {
    std::int64_t faces = 0;
    std::int64_t facesets = 0;
    std::int64_t vertexes = 0;
    std::int64_t fileSize = 0; // bytes on disk
};

struct ProgressSnapshot {
    const char* stageText;
    std::int32_t stepTotal;
    std::int32_t stepsDone;
};

class ConversionJob {
public:
    ConversionJob();
    ~ConversionJob();
    ConversionJob(const ConversionJob&) = delete;
    ConversionJob& operator=(const ConversionJob&) = delete;

    std::unique_ptr<PakArchive> inputPack;   // none when the input is a .bsp file
    std::unique_ptr<PakArchive> primaryPack; // the game's resources
    // Shared only in form: the job is the one owner. MapModel sits on a floor
    // above the job, and a shared_ptr destroys what it holds without this
    // floor seeing its type.
    std::shared_ptr<MapModel> map;
    MessageLog log;
    std::unique_ptr<Palette> palette;        // gamma-corrected RGB palette
    Table<std::uint32_t> textureSizes;       // one slot per texture of the map's texture table
    std::vector<std::string> sounds;         // sound names requested by the converters

    std::thread workerThread;
    std::atomic<bool> workerRunning{false};
    std::atomic<std::int32_t> cancelCount{0};
    // A run of several jobs stops them all through one count; none for a job on its own.
    const std::atomic<std::int32_t>* runCancelCount = nullptr;
    // The registry of output files that the jobs of one batch, writing into one
    // folder, share; none for a job on its own.
    ResourceClaims* resourceClaims = nullptr;
    WorldSummary world;
    const char* shownStageText = nullptr;
    std::atomic<bool> succeeded{false};

    // The option flags, in record order.
    std::uint8_t doTextures = 0;
    std::uint8_t doBackground = 0;
    std::uint8_t doSounds = 0;
    std::uint8_t doStaticSnds = 0;
    std::uint8_t doAnimSnds = 0;
    std::uint8_t doModelSnds = 0;
    std::uint8_t doStereoSnd = 0;
    std::uint8_t doSubmodels = 0;
    std::uint8_t doOverwrite = 0;
    std::uint8_t doAnimation = 0;
    std::uint8_t doEffects = 0;
    std::uint8_t doMessages = 0;
    std::uint8_t doCrossLevel = 0;
    std::uint8_t doOptfaces = 0;
    std::uint8_t doVisibility = 0;
    std::uint8_t doCompress = 0;

    std::int32_t clusters = 32;
    float scale = 0.05f;
    float gamma = 3.0f;
    float loadedGamma = 0.0f;

    std::string inputFileName;
    std::string outputFileName;
    std::string primaryPackName;
    std::string autoOutputName;
    std::string mruBsp;

    bool cancelled() const noexcept
    {
        return cancelCount.load(std::memory_order_relaxed) != 0
            || (runCancelCount && runCancelCount->load(std::memory_order_relaxed) != 0);
    }

    // Starts a stage: under the lock, stepsDone = 0, stepTotal = max(total, 1), stageText = text.
    void setStage(const char* text, std::int32_t total);
    void addSteps(std::int32_t n = 1) noexcept { stepsDone.fetch_add(n, std::memory_order_relaxed); }
    // Reads the progress state under the lock.
    ProgressSnapshot progress() const;
    // The progress dialog clears the total before the run (a zero total marks the first tick).
    void resetProgress();

private:
    mutable std::mutex progressLock;
    const char* stageText = nullptr;
    std::int32_t stepTotal = 0;
    std::atomic<std::int32_t> stepsDone{0};
};

// One row of the option table: a flag, its settings value name, the control
// that shows it, the control's caption and its default.
struct OptionRow {
    const char* name;
    int controlId;
    const char* caption;
    std::uint8_t defaultValue;
    std::uint8_t ConversionJob::*flag;
};

// The sixteen rows in table order (the end row with control id 0 is not included).
std::span<const OptionRow> optionTable();
// The option row for a value name, or null.
const OptionRow* findOption(const char* name);

} // namespace brushlight
