// Fuzzes the stages that process a loaded map: the input is loaded as a
// MapModel with every lump, and when it loads, visibility clustering, face
// optimisation and the world writer (with the entity converters, geometry and
// cluster writers) run on a job over it, writing into a temporary folder.
//
// The options come from the input's last two bytes (which the map also reads
// as its own data, so real maps work as seeds unchanged):
//   last byte:  bit 0 compressed output, 1 submodels, 2 animation, 3 sounds,
//               4 static sounds, 5 background, 6 texture sizes known, 7 face optimisation
//   byte before: bits 0-3 the cluster limit - 1, 4 visibility clustering,
//               5 effects and messages, 6 animated and model sounds,
//               7 cross-level links and stereo
//
// Each run must leave the folder as it found it apart from the world file it
// wrote (none after an error); the world file is removed before the next run.
// A written world, unpacked when compressed, must have its brackets and
// braces nested and closed outside strings and comments, whatever map text
// went into it.

#include "base/ErrorText.h"
#include "convert/StandardStages.h"
#include "input/MemoryFile.h"
#include "job/ConversionJob.h"
#include "model/FaceOptimizer.h"
#include "model/MapModel.h"
#include "model/VisibilityClustering.h"
#include "support/TempFiles.h"
#include "support/WorldText.h"
#include "vrml/WorldWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace brushlight;

namespace {

// A texture size every texture gets when texture sizes are known: 64 x 32.
const std::uint32_t kFixedTextureSize = textureSlot(64, 32);

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_convert: %s\n", what);
        __builtin_trap();
    }
}

const std::string& outputFolder()
{
    static const std::string folder = [] {
        std::string path = test::makeTempDir();
        static std::string removeAtExit;
        removeAtExit = path;
        std::atexit([] { test::removeTree(removeAtExit); });
        return path;
    }();
    return folder;
}

// The names in the output folder, checked against what a run may leave.
void checkFolder(const std::string& folder, bool worldWritten)
{
    std::size_t count = 0;
    bool world = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
        world = world || entry.path().filename() == "fuzz.wrl";
    }
    check(count == (worldWritten ? 1u : 0u) && world == worldWritten,
          worldWritten ? "the written world is not the only file left" : "a failed write left a file behind");
}

// Outside strings and comments every '[' and '{' is closed, in order, by its
// ']' or '}'.
bool bracketsNest(const std::string& text)
{
    std::string open;
    bool inString = false, escaped = false, comment = false;
    for (const char c : text) {
        if (comment) {
            comment = c != '\n';
        } else if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '#') {
            comment = true;
        } else if (c == '[' || c == '{') {
            open.push_back(c);
        } else if (c == ']' || c == '}') {
            if (open.empty() || open.back() != (c == ']' ? '[' : '{'))
                return false;
            open.pop_back();
        }
    }
    return open.empty() && !inString;
}

void setOptions(ConversionJob& job, std::uint8_t a, std::uint8_t b)
{
    job.doCompress = a & 1;
    job.doSubmodels = (a >> 1) & 1;
    job.doAnimation = (a >> 2) & 1;
    job.doSounds = (a >> 3) & 1;
    job.doStaticSnds = (a >> 4) & 1;
    job.doBackground = (a >> 5) & 1;
    job.doTextures = (a >> 6) & 1;
    job.doOptfaces = (a >> 7) & 1;
    job.clusters = 1 + (b & 15);
    job.doVisibility = (b >> 4) & 1;
    job.doEffects = job.doMessages = (b >> 5) & 1;
    job.doAnimSnds = job.doModelSnds = (b >> 6) & 1;
    job.doCrossLevel = job.doStereoSnd = (b >> 7) & 1;
    job.doOverwrite = 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& folder = outputFolder();
    ConversionJob job;
    try {
        MemoryFile file("maps/fuzz.bsp", std::string(reinterpret_cast<const char*>(data), size));
        job.map = std::make_unique<MapModel>(file, kBspMaskFull);
    } catch (const ErrorText&) {
        return 0;
    }

    setOptions(job, size >= 1 ? data[size - 1] : 0, size >= 2 ? data[size - 2] : 0);
    if (job.doTextures) {
        job.textures.reset(job.map->textureNames);
        for (std::int32_t i = 0; i < job.textures.count(); ++i)
            job.textures.setSlot(i, kFixedTextureSize);
    }
    job.inputFileName = "fuzz.bsp";
    job.outputFileName = folder + "/fuzz.wrl";

    bool written = false;
    try {
        if (job.doVisibility)
            clusterVisibility(*job.map, job);
        if (job.doOptfaces)
            optimizeFaces(*job.map, job);
        writeWorldWithEntities(job);
        written = true;
    } catch (const ErrorText&) {
    }
    checkFolder(folder, written);
    if (written)
        check(bracketsNest(test::worldText(job.outputFileName, job.doCompress != 0)),
              "the world's brackets do not nest");
    std::remove(job.outputFileName.c_str());
    return 0;
}
