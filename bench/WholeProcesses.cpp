/*
 * Times two child programs on the same map and returns the median seconds of each. The first
 * conversion writes the world whose unpacked text the gzip program then deflates, so the uncounted
 * runs have to come first and in that order. A program that cannot be found ends the measurement
 * early with measured still false, while one that fails throws out of it.
 */
#include "WholeProcesses.h"

#include "support/WorldText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace brushlight::bench {

namespace {

// Starts args (searched on PATH when it has no slash) with its output and
// errors thrown away and waits for it: the seconds it took, or -1 when the
// program is not there. Throws when it fails.
double runTimed(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    // The pointers borrow the strings of args, which the caller keeps alive until the child has
    // been waited for.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // posix_spawnp returns the error number itself and need not set errno, so started is what gets
    // compared with ENOENT.
    const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started == ENOENT)
        return -1;
    if (started != 0)
        throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    // A signal can interrupt the wait with EINTR while the child is still running, so only other
    // errors give up.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for " + args[0]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child killed by a signal has no exit status, so WIFEXITED is tested before the status is
    // read.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed");
    return seconds;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // The values are sorted by now: 1, 2, 5 gives 2, and 1, 2, 3, 5 gives (2 + 3) / 2 = 2.5. An
    // empty list gives 0.
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

ProcessFigures timeWholeProcesses(const std::string& map, const std::string& dir, int repeat, int level)
{
    ProcessFigures figures;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string cli = (self.parent_path() / "brushlight-cli").string();
    // The first error is from reading the link and must be tested before exists() overwrites it.
    if (error || !std::filesystem::exists(cli, error))
        return figures;
    const std::string world = dir + "/process.wrl", text = dir + "/process-text.wrl";
    const std::vector<std::string> convert = {cli, "--yes", "--quiet", "-o", world, map};
    // -k leaves the text in place for the next round, and -f lets each run replace the .gz file of
    // the one before.
    const std::vector<std::string> deflate = {"libdeflate-gzip", "-" + std::to_string(level), "-k", "-f", text};
    // One run of each that is not counted: the files exist from then on, and
    // both programs are in the page cache.
    runTimed(convert);
    {
        // The inner scope closes the file before the gzip program opens it.
        std::ofstream out(text, std::ios::binary);
        out << test::gunzipFile(world);
        if (!out.flush())
            throw std::runtime_error("cannot write " + text);
    }
    if (runTimed(deflate) < 0)
        return figures;
    std::vector<double> conversions, gzips;
    for (int r = 0; r < repeat; ++r) {
        if (r % 2 == 0) {
            conversions.push_back(runTimed(convert));
            gzips.push_back(runTimed(deflate));
        } else {
            gzips.push_back(runTimed(deflate));
            conversions.push_back(runTimed(convert));
        }
    }
    figures.measured = true;
    figures.conversion = medianOf(conversions);
    figures.gzip = medianOf(gzips);
    return figures;
}

} // namespace brushlight::bench
