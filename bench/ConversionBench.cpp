// brushlight-bench: converts one map repeatedly and reports where the time goes.
//
//   brushlight-bench [options] MAP.bsp
//   brushlight-bench [options] ARCHIVE.pak maps/NAME.bsp
//   brushlight-bench --report [--repeat N] [--levels] MAP.bsp...
//
// Options: --repeat N (default 5), --optfaces, --visibility, --clusters N,
// --textures (every texture taken as 64 x 64, so texture coordinates are
// written), --background, --submodels, --compress, --null (the world written
// into /dev/null, and nothing deflated or compared after it: the stages alone,
// for a profiler), --output FILE (the world written to FILE and kept, to
// compare the worlds of two builds, texture coordinates included).
//
// Each run loads the map, runs the enabled stages and writes the world to a
// temporary file, timing every step. It then deflates the world's
// uncompressed text with zlib at level 8 on its own, the floor for the
// compressed output, and, with --optfaces, runs the reference face
// optimisation (which rewrites every edge-side slot after each merge) on a
// fresh copy of the map for comparison, checking that both give the same faces.
//
// --report prints one table row per map, each figure the median of the runs:
// a default conversion (faces merged, texture coordinates, compressed) against
// zlib level 8 alone deflating the same text, in time and in file size, and
// against libdeflate's own gzip of that text at the level the writer uses
// (the library's compressor called here: deflate and CRC-32, as the
// libdeflate-gzip program does it, without the program's start and file
// reading), also for the conversion into /dev/null (all its work but the
// file system's durable sync); the plain world write (text and durable sync)
// against that conversion; the rate of text generation alone (the plain world written into
// /dev/null) in MB of plain world text a second;
// the share of a plain conversion spent merging faces, with texture
// coordinates and without them, and the time of a plain conversion with
// merging against one without; and the world file's size against
// libdeflate's gzip of its text (what deflating the text in pieces costs in
// size). The whole-process column runs brushlight-cli (beside this program)
// as a user does, default options and no primary PACK file, against the
// libdeflate-gzip program on that world's text (see WholeProcesses.h). --levels adds the
// size of the same text deflated by libdeflate at each level against zlib's.

#include "base/StagedFile.h"
#include "convert/StandardStages.h"
#include "input/InputFile.h"
#include "input/PakArchive.h"
#include "input/PakMemberFile.h"
#include "job/ConversionJob.h"
#include "gltf/GltfWorld.h"
#include "light/LightStage.h"
#include "light/LightTable.h"
#include "model/FaceOptimizer.h"
#include "model/MapModel.h"
#include "model/VisibilityClustering.h"
#include "support/ReferenceFaceOptimizer.h"
#include "support/TempFiles.h"
#include "support/WorldText.h"
#include "vrml/GzipCompressor.h"
#include "vrml/WorldWriter.h"

#include "WholeProcesses.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace brushlight;

namespace {

struct Settings {
    std::string input;
    std::string member;
    std::string output; // --output: the world written there and kept
    int repeat = 5;
    std::int32_t clusters = 32;
    bool optfaces = false, visibility = false, textures = false, background = false, submodels = false,
         compress = false, null = false;
    bool report = false, levels = false, light = false, glb = false;
    std::vector<std::string> maps; // --report
};

[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "usage: brushlight-bench [--repeat N] [--optfaces] [--visibility] [--clusters N] [--textures]\n"
                 "                        [--background] [--submodels] [--compress] [--null] [--output FILE]\n"
                 "                        MAP.bsp | ARCHIVE.pak MEMBER\n"
                 "       brushlight-bench --report [--repeat N] [--levels] MAP.bsp...\n"
                 "       brushlight-bench --light [--repeat N] MAP.bsp...\n"
                 "       brushlight-bench --glb [--repeat N] MAP.bsp...\n");
    std::exit(2);
}

Settings parse(int argc, char** argv)
{
    Settings s;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto number = [&] {
            if (++i >= argc)
                usage();
            return std::atoi(argv[i]);
        };
        if (a == "--repeat")
            s.repeat = std::max(1, number());
        else if (a == "--clusters")
            s.clusters = number();
        else if (a == "--optfaces")
            s.optfaces = true;
        else if (a == "--visibility")
            s.visibility = true;
        else if (a == "--textures")
            s.textures = true;
        else if (a == "--background")
            s.background = true;
        else if (a == "--submodels")
            s.submodels = true;
        else if (a == "--compress")
            s.compress = true;
        else if (a == "--null")
            s.null = true;
        else if (a == "--output") {
            if (++i >= argc)
                usage();
            s.output = argv[i];
        }
        else if (a == "--report")
            s.report = true;
        else if (a == "--levels")
            s.levels = true;
        else if (a == "--light")
            s.light = s.report = true;
        else if (a == "--glb")
            s.glb = s.report = true;
        else if (a.rfind("--", 0) == 0)
            usage();
        else
            names.push_back(a);
    }
    if (s.report && !names.empty()) {
        s.maps = names;
        return s;
    }
    if (names.empty() || names.size() > 2)
        usage();
    s.input = names[0];
    if (names.size() == 2)
        s.member = names[1];
    return s;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double timed(const std::function<void()>& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return secondsSince(start);
}

// The map in the file at path, the lumps of mask read.
std::unique_ptr<MapModel> loadMap(const std::string& path, std::uint32_t mask)
{
    DiskFile file(path);
    return std::make_unique<MapModel>(file, mask);
}

// The file name of the map at path, as a report row names it.
std::string mapName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

class MapSource {
public:
    explicit MapSource(const Settings& s) : settings_(s)
    {
        if (!s.member.empty())
            archive_ = std::make_unique<PakArchive>(s.input);
    }
    std::unique_ptr<MapModel> load()
    {
        const std::uint32_t mask = settings_.visibility ? kBspMaskFull : kBspMaskGeometry;
        if (archive_) {
            PakMemberFile file(*archive_, settings_.member);
            return std::make_unique<MapModel>(file, mask);
        }
        return loadMap(settings_.input, mask);
    }

private:
    const Settings& settings_;
    std::unique_ptr<PakArchive> archive_;
};

void configure(ConversionJob& job, const Settings& s, const std::string& output)
{
    job.doOptfaces = s.optfaces;
    job.doVisibility = s.visibility;
    job.clusters = s.clusters;
    job.doTextures = s.textures;
    job.doBackground = s.background;
    job.doSubmodels = s.submodels;
    job.doCompress = s.compress;
    job.outputFileName = output;
    // Every texture 64 x 64, as the texture stage would resolve them from an archive.
    job.textures.reset(job.map->textureNames);
    for (std::int32_t i = 0; i < job.textures.count(); ++i)
        job.textures.setSlot(i, s.textures ? textureSlot(64, 64) : kTextureSizeUnknown);
}

// Raw deflate of the text as the output stream does it (level 8, 32K window,
// memory level 8); returns the compressed size.
std::size_t deflateText(const std::string& text)
{
    z_stream z{};
    deflateInit2(&z, 8, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> out(deflateBound(&z, text.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    const std::size_t size = z.total_out;
    deflateEnd(&z);
    return size;
}

bool sameFaces(const MapModel& a, const MapModel& b)
{
    return test::firstDifferentFace(a, b) < 0;
}

// Times in seconds per measured item, in the order first met.
class Timings {
public:
    void add(const std::string& name, double seconds)
    {
        if (!values_.count(name))
            order_.push_back(name);
        values_[name].push_back(seconds);
    }
    void print() const
    {
        std::printf("\n%-28s %10s %10s %10s\n", "step (ms)", "min", "mean", "max");
        for (const std::string& name : order_) {
            const std::vector<double>& v = values_.at(name);
            double sum = 0;
            for (double x : v)
                sum += x;
            std::printf("%-28s %10.2f %10.2f %10.2f\n", name.c_str(), 1e3 * *std::min_element(v.begin(), v.end()),
                        1e3 * sum / double(v.size()), 1e3 * *std::max_element(v.begin(), v.end()));
        }
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, std::vector<double>> values_;
};

int run(const Settings& s)
{
    test::TempDir dir;
    const std::string output = s.null             ? "/dev/null"
                               : !s.output.empty() ? s.output
                                                   : dir.file(s.compress ? "bench.wrz" : "bench.wrl");
    MapSource source(s);
    Timings timings;
    std::size_t uncompressed = 0, fileSize = 0, zlibSize = 0;
    std::int32_t facesBefore = 0, facesAfter = 0;
    bool identical = true;

    for (int r = 0; r < s.repeat; ++r) {
        ConversionJob job;
        double total = timed([&] { job.map = source.load(); });
        timings.add("load map", total);
        configure(job, s, output);
        facesBefore = job.map->models.empty() ? 0 : job.map->models[0].numfaces;
        if (job.doVisibility) {
            const double t = timed([&] { clusterVisibility(*job.map, job); });
            timings.add("visibility clustering", t);
            total += t;
        }
        std::unique_ptr<MapModel> reference;
        ConversionJob referenceJob;
        if (job.doOptfaces) {
            if (!s.null) {
                // The reference gets its own copy, clustered the same way (untimed).
                reference = source.load();
                referenceJob.doTextures = job.doTextures;
                referenceJob.doVisibility = job.doVisibility;
                referenceJob.clusters = job.clusters;
                if (referenceJob.doVisibility)
                    clusterVisibility(*reference, referenceJob);
            }
            const double t = timed([&] { optimizeFaces(*job.map, job); });
            timings.add("face optimisation", t);
            total += t;
        }
        facesAfter = job.map->models.empty() ? 0 : job.map->models[0].numfaces;
        const double write = timed([&] { writeWorldWithEntities(job); });
        timings.add(s.compress ? "write world (compressed)" : "write world", write);
        total += write;
        timings.add("total", total);
        if (s.null)
            continue;

        fileSize = static_cast<std::size_t>(std::filesystem::file_size(output));
        const std::string text = s.compress ? test::gunzipFile(output) : test::readFile(output);
        uncompressed = text.size();
        timings.add("zlib level 8 on the text", timed([&] { zlibSize = deflateText(text); }));

        if (reference) {
            timings.add("reference face optimisation",
                        timed([&] { test::referenceOptimizeFaces(*reference, referenceJob); }));
            identical = identical && sameFaces(*job.map, *reference);
        }
    }

    std::printf("map %s%s%s, %d runs; options:%s%s%s%s%s%s\n", s.input.c_str(), s.member.empty() ? "" : " ",
                s.member.c_str(), s.repeat, s.optfaces ? " optfaces" : "", s.visibility ? " visibility" : "",
                s.textures ? " textures" : "", s.background ? " background" : "", s.submodels ? " submodels" : "",
                s.compress ? " compress" : "");
    std::printf("world faces %d -> %d\n", facesBefore, facesAfter);
    std::printf("output %zu bytes%s, uncompressed text %zu bytes, zlib level 8 alone %zu bytes\n", fileSize,
                s.compress ? " (gzip)" : "", uncompressed, zlibSize);
    if (s.optfaces)
        std::printf("reference face optimisation gives the same faces and loops: %s\n", identical ? "yes" : "NO");
    timings.print();
    return identical ? 0 : 1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Raw deflate of the text by libdeflate at the level; returns the compressed size.
std::size_t libdeflateText(const std::string& text, int level)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    if (c == nullptr)
        return 0;
    std::vector<unsigned char> out(libdeflate_deflate_compress_bound(c, text.size()));
    const std::size_t size = libdeflate_deflate_compress(c, text.data(), text.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    return size;
}

// A gzip member of the text by libdeflate at the writer's level, as its own
// gzip program makes one: the deflated body and the CRC-32 of the text.
// Returns the body's size.
std::size_t libdeflateGzip(const std::string& text)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(GzipCompressor::kLevel);
    if (c == nullptr)
        return 0;
    std::vector<unsigned char> out(libdeflate_deflate_compress_bound(c, text.size()));
    const std::size_t size = libdeflate_deflate_compress(c, text.data(), text.size(), out.data(), out.size());
    volatile std::uint32_t crc = libdeflate_crc32(0, text.data(), text.size());
    (void)crc;
    libdeflate_free_compressor(c);
    return size;
}

// One row of the report: the medians over the runs for one map.
struct ReportRow {
    std::string map;
    std::size_t text = 0, plainText = 0, file = 0, zlibFile = 0, libdeflateFile = 0;
    double conversion = 0, unsynced = 0, zlib = 0, libdeflate = 0, generation = 0, plainWrite = 0, plain = 0, merge = 0,
           unmerged = 0, mergeUntextured = 0;
    std::vector<std::size_t> levelSizes; // libdeflate levels 1 .. 12
    bench::ProcessFigures processes;
};

ReportRow reportMap(const Settings& base, const std::string& path)
{
    Settings s = base;
    s.input = path;
    s.member.clear();
    s.optfaces = true;
    s.textures = true;
    MapSource source(s);
    test::TempDir dir;
    ReportRow row;
    row.map = mapName(path);
    std::vector<double> conversion, unsynced, zlib, libdeflate, generation, plainWrite, plain, merge, unmerged,
        mergeUntextured;
    std::string text;
    for (int r = 0; r < s.repeat; ++r) {
        // The default conversion, a plain one, a plain one without merging,
        // and the plain one's text generation alone: the same world written
        // into /dev/null, a device written into directly, so that neither
        // the file system nor the durable sync before the rename counts.
        // Then the default conversion into /dev/null too: all of its work
        // but the file system's (the durable sync before the rename). Last a
        // plain conversion without texture coordinates, whose merge also
        // joins faces of different textures.
        for (const int kind : {0, 1, 2, 3, 4, 5}) {
            const bool compress = kind == 0 || kind == 4, merging = kind != 2;
            ConversionJob job;
            Settings run = s;
            run.compress = compress;
            run.optfaces = merging;
            run.textures = kind != 5;
            const std::string output =
                kind == 3 || kind == 4 ? "/dev/null" : dir.file(compress ? "default.wrz" : "plain.wrl");
            double total = timed([&] { job.map = source.load(); });
            configure(job, run, output);
            const double optimize = merging ? timed([&] { optimizeFaces(*job.map, job); }) : 0.0;
            const double write = timed([&] { writeWorldWithEntities(job); });
            total += optimize + write;
            if (kind == 0) {
                conversion.push_back(total);
                row.file = static_cast<std::size_t>(std::filesystem::file_size(output));
                text = test::gunzipFile(output);
            } else if (kind == 1) {
                plain.push_back(total);
                row.plainText = static_cast<std::size_t>(std::filesystem::file_size(output));
                merge.push_back(optimize / total);
                plainWrite.push_back(write);
            } else if (kind == 2) {
                unmerged.push_back(total);
            } else if (kind == 3) {
                generation.push_back(write);
            } else if (kind == 4) {
                unsynced.push_back(total);
            } else {
                mergeUntextured.push_back(optimize / total);
            }
        }
        zlib.push_back(timed([&] { row.zlibFile = deflateText(text); }));
        libdeflate.push_back(timed([&] { row.libdeflateFile = libdeflateGzip(text) + 18; }));
    }
    row.text = text.size();
    row.conversion = median(conversion);
    row.unsynced = median(unsynced);
    row.zlib = median(zlib);
    row.libdeflate = median(libdeflate);
    row.generation = median(generation);
    row.plainWrite = median(plainWrite);
    row.plain = median(plain);
    row.merge = median(merge);
    row.unmerged = median(unmerged);
    row.mergeUntextured = median(mergeUntextured);
    if (s.levels)
        for (int level = 1; level <= 12; ++level)
            row.levelSizes.push_back(libdeflateText(text, level));
    row.processes = bench::timeWholeProcesses(path, dir.path(), s.repeat, GzipCompressor::kLevel);
    return row;
}

// The settings of the default conversion (merged faces, textures' coordinates,
// compressed world) of the map at path, the rest as base says.
Settings defaultConversionOf(const Settings& base, const std::string& path)
{
    Settings s = base;
    s.input = path;
    s.member.clear();
    s.optfaces = s.textures = s.compress = true;
    return s;
}

// What one conversion of the light report measured.
struct LightRun {
    double seconds = 0;
    std::int64_t faces = 0;
    double fill = 0;
    std::uint64_t pages = 0;
};

// A process of its own that runs one kind of conversion on request (forked
// from a process that has run none itself). Plain and
// lit runs made in one process share what the earlier ones left behind (the
// lit runs' threads spread over the processors, the allocator's arenas), which
// made the plain runs after lit ones 10 to 35 % slower.
class RunnerProcess {
public:
    explicit RunnerProcess(const std::function<LightRun()>& run)
    {
        int requests[2], answers[2];
        if (::pipe(requests) != 0 || ::pipe(answers) != 0)
            throw std::runtime_error("no pipe for a runner process");
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("no runner process");
        if (pid_ == 0) {
            ::close(requests[1]);
            ::close(answers[0]);
            serve(run, requests[0], answers[1]);
        }
        ::close(requests[0]);
        ::close(answers[1]);
        toChild_ = requests[1];
        fromChild_ = answers[0];
    }
    ~RunnerProcess()
    {
        ::close(toChild_); // the child ends at the end of its requests
        ::close(fromChild_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    RunnerProcess(const RunnerProcess&) = delete;
    RunnerProcess& operator=(const RunnerProcess&) = delete;

    // One run in the child.
    LightRun run()
    {
        const char request = 'r';
        LightRun result;
        if (::write(toChild_, &request, 1) != 1 || !readWhole(fromChild_, &result, sizeof result))
            throw std::runtime_error("a runner process failed");
        return result;
    }

private:
    static bool readWhole(int fd, void* to, std::size_t n)
    {
        auto* at = static_cast<char*>(to);
        while (n > 0) {
            const ssize_t got = ::read(fd, at, n);
            if (got <= 0)
                return false;
            at += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }
    [[noreturn]] static void serve(const std::function<LightRun()>& run, int requests, int answers)
    {
        int code = 0;
        try {
            for (char request; ::read(requests, &request, 1) == 1;) {
                const LightRun result = run();
                if (!writeAll(answers, &result, sizeof result))
                    break;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "brushlight-bench: %s\n", e.what());
            code = 1;
        }
        std::fflush(nullptr);
        ::_exit(code); // none of the parent's destructors (its temporary folder)
    }

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

// A lit conversion against the plain one: the default conversion (merge
// faces, textures, compressed VRML world) and the same with the X3D world and
// the map's light (lighting lump, light stage, VRML and X3D worlds, pages).
// Each kind runs in a process of its own (see RunnerProcess), the two taking
// turns run by run, each one first in every other round, after one run each
// that is not counted. Prints the medians, their ratio, the pages' fill ratio
// and the world's faces each way (lit faces stay unmerged) and without merging.
int lightReport(const Settings& base)
{
    std::printf("medians of %d runs; plain = load, merge faces, write compressed VRML with texture coordinates;\n"
                "lit = the same with --x3d: the lighting lump, the light table, the X3D world and its PNG pages;\n"
                "each kind in a process of its own, taking turns\n\n",
                base.repeat);
    std::printf("| map | plain ms | lit ms | lit / plain | pages | fill | faces plain | faces lit | faces unmerged |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    std::vector<double> ratios, fills;
    for (const std::string& path : base.maps) {
        const Settings s = defaultConversionOf(base, path);
        test::TempDir dir;
        // kind 0 plain, 1 lit, 2 lit without merging (faces only)
        auto convert = [&](int kind) {
            ConversionJob job;
            const bool light = kind != 0;
            LightRun result;
            result.seconds =
                timed([&] { job.map = loadMap(path, kBspMaskGeometry | (light ? kBspMaskLighting : 0)); });
            Settings run = s;
            run.optfaces = kind != 2;
            configure(job, run, dir.file(light ? "lit.wrl" : "plain.wrl"));
            job.doX3d = light;
            result.seconds += timed([&] {
                if (light)
                    readMapLight(job);
                if (run.optfaces)
                    optimizeFaces(*job.map, job);
                packMapLight(job);
                writeWorldWithEntities(job); // with doX3d the X3D world and its pages too
            });
            result.faces = job.world.faces;
            if (job.light) {
                result.fill = job.light->fillRatio();
                result.pages = job.light->pages().size();
            }
            return result;
        };
        std::vector<double> plain, lit;
        LightRun plainRun, litRun;
        {
            RunnerProcess plainRunner([&] { return convert(0); });
            RunnerProcess litRunner([&] { return convert(1); });
            plainRunner.run();
            litRunner.run();
            for (int r = 0; r < s.repeat; ++r) {
                if (r % 2 == 0) {
                    plainRun = plainRunner.run();
                    litRun = litRunner.run();
                } else {
                    litRun = litRunner.run();
                    plainRun = plainRunner.run();
                }
                plain.push_back(plainRun.seconds);
                lit.push_back(litRun.seconds);
            }
        }
        // In a process of its own too: this one must not fork once it has
        // side threads (see SideThreads.h).
        const std::int64_t facesUnmerged = RunnerProcess([&] { return convert(2); }).run().faces;
        const double p = median(plain), l = median(lit);
        ratios.push_back(p > 0 ? l / p : 0);
        fills.push_back(litRun.fill);
        std::printf("| %s | %.1f | %.1f | %.2f | %llu | %.3f | %lld | %lld | %lld |\n", mapName(path).c_str(), 1e3 * p,
                    1e3 * l, l / p, static_cast<unsigned long long>(litRun.pages), litRun.fill,
                    static_cast<long long>(plainRun.faces), static_cast<long long>(litRun.faces),
                    static_cast<long long>(facesUnmerged));
    }
    std::printf("\nmedian lit / plain over the maps: %.2f, worst %.2f; median fill %.3f, least %.3f\n", median(ratios),
                ratios.empty() ? 0.0 : *std::max_element(ratios.begin(), ratios.end()), median(fills),
                fills.empty() ? 0.0 : *std::min_element(fills.begin(), fills.end()));
    return 0;
}

// The glTF file against the compressed VRML world: the default conversion
// (merge faces, compressed VRML world, textures' coordinates) and, from the
// same map with its light read, the writing of the .glb alone (geometry,
// lightmap pages as PNG, entities), and of the baked .glb (--glb-baked: the
// light multiplied into new pages). Prints the medians and the sizes.
int glbReport(const Settings& base)
{
    std::printf("medians of %d runs; VRML = load, merge faces, write the compressed VRML world;\n"
                "GLB = write the .glb of the same merged map with its light (pages encoded as PNG);\n"
                "baked = the same with --glb-baked (the light baked into new pages)\n\n",
                base.repeat);
    std::printf("| map | VRML ms | VRML bytes | GLB ms | GLB bytes | GLB / VRML time | GLB / VRML bytes "
                "| baked ms | baked bytes |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const std::string& path : base.maps) {
        const Settings s = defaultConversionOf(base, path);
        test::TempDir dir;
        std::vector<double> vrml, glb, baked;
        std::uintmax_t vrmlBytes = 0, glbBytes = 0, bakedBytes = 0;
        for (int r = 0; r < s.repeat; ++r) {
            ConversionJob job;
            double total = timed([&] { job.map = loadMap(path, kBspMaskGeometry | kBspMaskLighting); });
            configure(job, s, dir.file("world.wrl"));
            total += timed([&] {
                optimizeFaces(*job.map, job);
                writeWorldWithEntities(job);
            });
            vrml.push_back(total);
            vrmlBytes = std::filesystem::file_size(dir.file("world.wrl"));
            ConversionJob lit;
            lit.map = loadMap(path, kBspMaskGeometry | kBspMaskLighting);
            configure(lit, s, dir.file("world.wrl"));
            lit.doGlb = 1;
            readMapLight(lit);
            optimizeFaces(*lit.map, lit);
            packMapLight(lit);
            glb.push_back(timed([&] { writeGlbWorld(lit); }));
            glbBytes = std::filesystem::file_size(dir.file("world.glb"));
            lit.doGlbBaked = 1;
            baked.push_back(timed([&] { writeGlbWorld(lit); }));
            bakedBytes = std::filesystem::file_size(dir.file("world.glb"));
        }
        const double v = median(vrml), g = median(glb);
        std::printf("| %s | %.1f | %ju | %.1f | %ju | %.2f | %.2f | %.1f | %ju |\n",
                    mapName(path).c_str(), 1e3 * v, vrmlBytes, 1e3 * g, glbBytes,
                    g / v, double(glbBytes) / double(vrmlBytes), 1e3 * median(baked), bakedBytes);
    }
    return 0;
}

int report(const Settings& s)
{
    if (s.glb)
        return glbReport(s);
    if (s.light)
        return lightReport(s);
    std::vector<ReportRow> rows;
    for (const std::string& path : s.maps)
        rows.push_back(reportMap(s, path));
    std::printf("medians of %d runs; default conversion = load, merge faces, write compressed with texture "
                "coordinates\n\n",
                s.repeat);
    std::printf("| map | text bytes | file bytes | zlib 8 bytes | file / zlib 8 | conversion ms | zlib 8 ms | "
                "conversion / zlib 8 | libdeflate gzip %d ms | conversion / libdeflate gzip | conversion without "
                "sync / libdeflate gzip | process / libdeflate-gzip process | plain write / conversion | text generation MB/s | merge / plain "
                "conversion | merge / plain conversion without textures | plain with merge / without | file / "
                "libdeflate gzip bytes |\n",
                GzipCompressor::kLevel);
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::vector<double> ratios, libdeflateRatios, unsyncedRatios, processRatios, rates, sizeRatios;
    for (const ReportRow& r : rows) {
        const double ratio = r.zlib > 0 ? r.conversion / r.zlib : 0;
        const double libdeflateRatio = r.libdeflate > 0 ? r.conversion / r.libdeflate : 0;
        const double rate = r.generation > 0 ? double(r.plainText) / r.generation / 1e6 : 0;
        ratios.push_back(ratio);
        libdeflateRatios.push_back(libdeflateRatio);
        const double unsyncedRatio = r.libdeflate > 0 ? r.unsynced / r.libdeflate : 0;
        unsyncedRatios.push_back(unsyncedRatio);
        rates.push_back(rate);
        const double sizeRatio = r.libdeflateFile ? double(r.file) / double(r.libdeflateFile) : 0;
        sizeRatios.push_back(sizeRatio);
        char processRatio[16] = "-";
        if (r.processes.measured && r.processes.gzip > 0) {
            processRatios.push_back(r.processes.conversion / r.processes.gzip);
            std::snprintf(processRatio, sizeof processRatio, "%.2f", processRatios.back());
        }
        std::printf("| %s | %zu | %zu | %zu | %.3f | %.1f | %.1f | %.2f | %.1f | %.2f | %.2f | %s | %.1f %% | %.0f | "
                    "%.1f %% | %.1f %% | %.3f | %.4f |\n",
                    r.map.c_str(), r.text, r.file, r.zlibFile, r.zlibFile ? double(r.file) / double(r.zlibFile) : 0,
                    1e3 * r.conversion, 1e3 * r.zlib, ratio, 1e3 * r.libdeflate, libdeflateRatio, unsyncedRatio,
                    processRatio, r.conversion > 0 ? 100 * r.plainWrite / r.conversion : 0, rate, 100 * r.merge,
                    100 * r.mergeUntextured, r.unmerged > 0 ? r.plain / r.unmerged : 0, sizeRatio);
    }
    std::printf("\nmedian conversion / zlib 8 over the maps: %.2f\n", median(ratios));
    std::printf("median conversion / libdeflate gzip %d over the maps: %.2f\n", GzipCompressor::kLevel,
                median(libdeflateRatios));
    std::printf("median conversion without the sync (into /dev/null) / libdeflate gzip %d: %.2f\n",
                GzipCompressor::kLevel, median(unsyncedRatios));
    if (!processRatios.empty())
        std::printf("median whole process / libdeflate-gzip process: %.2f\n", median(processRatios));
    else
        std::printf("whole processes not timed: brushlight-cli or libdeflate-gzip (libdeflate-tools) missing\n");
    std::printf("median text generation over the maps: %.0f MB/s of plain world text\n", median(rates));
    std::printf("median file / libdeflate gzip %d bytes (the cost of deflating in pieces): %.4f\n",
                GzipCompressor::kLevel, median(sizeRatios));
    if (s.levels) {
        std::printf("\nlibdeflate size / zlib 8 size by level\n\n| map |");
        for (int level = 1; level <= 12; ++level)
            std::printf(" %d |", level);
        std::printf("\n|---|");
        for (int level = 1; level <= 12; ++level)
            std::printf("---|");
        std::printf("\n");
        for (const ReportRow& r : rows) {
            std::printf("| %s |", r.map.c_str());
            for (std::size_t size : r.levelSizes)
                std::printf(" %.3f |", r.zlibFile ? double(size) / double(r.zlibFile) : 0);
            std::printf("\n");
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const Settings settings = parse(argc, argv);
    try {
        return settings.report ? report(settings) : run(settings);
    } catch (const std::exception& e) { // ErrorText among them
        std::fprintf(stderr, "brushlight-bench: %s\n", e.what());
    }
    return 1;
}
