// brushlight-batch-bench: how batch conversion scales with its workers.
//
//   brushlight-batch-bench [--copies K] [--repeat N] [--workers 1,2,4,...] [MAP.bsp ...]
//
// Builds an archive at run time from the given maps (default: the real maps of
// the shared folder beside the project, or of $BRUSHLIGHT_SHARED),
// each under K names (default 8, so that there are enough maps to keep every
// worker busy), with the built-in sample's palette and textures as resources.
// Then converts all of it with --all's runner, the default options, into a
// fresh folder for each run, with 1, 2, 4 and all processor threads as
// workers (or the list given), N times each (default 3), and reports the best
// wall time, maps per second and the speed-up against one worker (the goal is
// at least 0.8 x N for N workers up to the cores).

#include "convert/BatchRun.h"
#include "convert/StandardStages.h"
#include "job/ConversionJob.h"
#include "job/UserInterface.h"
#include "support/PakBuilder.h"
#include "support/SampleArchive.h"
#include "support/SharedFolder.h"
#include "support/TempFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace brushlight;

namespace {

class YesToAll final : public UserInterface {
public:
    MessageAnswer showMessage(const char* text, MessageStyle style) override
    {
        if (style == MessageStyle::Question)
            return MessageAnswer::Yes;
        std::fprintf(stderr, "brushlight-batch-bench: %s\n", messageText(text));
        return MessageAnswer::Ok;
    }
};

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: brushlight-batch-bench [--copies K] [--repeat N] [--workers 1,2,4,...] [MAP.bsp ...]\n");
    std::exit(2);
}

int positive(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!end || *end || value < 1 || value > 100000)
        usage();
    return static_cast<int>(value);
}

} // namespace

int main(int argc, char** argv)
{
    int copies = 8;
    int repeat = 3;
    std::vector<int> workerCounts;
    std::vector<std::string> maps;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--copies" && i + 1 < argc)
            copies = positive(argv[++i]);
        else if (arg == "--repeat" && i + 1 < argc)
            repeat = positive(argv[++i]);
        else if (arg == "--workers" && i + 1 < argc) {
            std::string list = argv[++i];
            for (std::size_t start = 0; start <= list.size();) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                workerCounts.push_back(positive(list.substr(start, comma - start).c_str()));
                start = comma + 1;
            }
        } else if (!arg.empty() && arg[0] == '-')
            usage();
        else
            maps.push_back(arg);
    }
    const int cores = defaultWorkerCount();
    if (workerCounts.empty()) {
        for (int n : {1, 2, 4})
            if (n < cores)
                workerCounts.push_back(n);
        workerCounts.push_back(cores);
    }
    if (maps.empty()) {
        const std::filesystem::path folder = test::sharedFolder(BRUSHLIGHT_SHARED_DIR) / "maps";
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".bsp")
                maps.push_back(it->path().string());
        std::sort(maps.begin(), maps.end());
        if (maps.empty()) {
            std::fprintf(stderr, "brushlight-batch-bench: no maps given and none in %s\n", folder.c_str());
            return 1;
        }
    }

    test::TempDir dir;
    const std::string archive = dir.file("batch.pak");
    std::vector<test::PakMember> members = test::sampleArchiveMembers();
    std::vector<BatchMap> batch;
    for (const std::string& map : maps) {
        const std::string bytes = test::readFile(map);
        const std::string stem = std::filesystem::path(map).stem().string();
        for (int c = 0; c < copies; ++c) {
            const std::string member = "maps/" + stem + "-" + std::to_string(c) + ".bsp";
            members.emplace_back(member, bytes);
            batch.push_back({archive, member});
        }
    }
    test::writeFile(archive, test::buildPak(members));
    std::printf("%zu maps (%zu x %d copies), %d processor threads, best of %d runs\n\n", batch.size(), maps.size(),
                copies, cores, repeat);
    std::printf("workers  seconds  maps/s  speed-up  goal (0.8 x N)  failed\n");

    YesToAll ui;
    double oneWorker = 0;
    for (int workers : workerCounts) {
        double best = 1e30;
        int failed = 0;
        for (int r = 0; r < repeat; ++r) {
            const std::string out = dir.file("out-" + std::to_string(workers) + "-" + std::to_string(r));
            BatchSettings settings;
            settings.outputFolder = out;
            settings.workers = workers;
            settings.stages = standardStages();
            settings.configure = [](ConversionJob& job) { job.loadedGamma = job.gamma; };
            const auto start = std::chrono::steady_clock::now();
            BatchRun run(batch, std::move(settings), ui);
            run.start();
            run.wait();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best = std::min(best, seconds);
            failed = 0;
            for (const BatchResult& result : run.results())
                failed += result.outcome != BatchOutcome::Succeeded;
            test::removeTree(out);
        }
        if (workers == 1)
            oneWorker = best;
        char speedup[32] = "-";
        if (oneWorker > 0)
            std::snprintf(speedup, sizeof speedup, "%.2f", oneWorker / best);
        std::printf("%7d  %7.3f  %6.1f  %8s  %14.2f  %6d\n", workers, best, batch.size() / best, speedup,
                    0.8 * workers, failed);
        std::fflush(stdout);
    }
    return 0;
}
