/*
 * Starts programs with posix_spawnp and judges them by exit status and standard error. runTool and
 * startQuietly each describe the child's streams as file actions and hand them to spawnTool, which
 * adds the argument and environment arrays. runTool then closes its own write ends, lets drain
 * empty the pipes and only afterwards waits for the child. The tool checks are thin wrappers that
 * read the ToolRun it returns.
 */
#include "support/ExternalTools.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brushlight::test {

namespace {

// Reads the given pipes until each reaches its end, into the matching strings.
void drain(int outFd, std::string* out, int errFd, std::string* err)
{
    // poll skips negative descriptors, so a stream that is not kept (-1 from the caller) and a
    // pipe that has ended take no further part in the loop.
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {out, err};
    int open = (outFd >= 0) + (errFd >= 0);
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Both pipes are served in the same loop: reading one to its end first could leave the
        // child blocked on the other once that one is full.
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// The environment of a tool: this process's, with the null audio driver for
// the viewers' sound system, so that a machine without a sound device gets no
// start-up noise on standard error (a driver chosen by the caller is kept).
std::vector<char*> toolEnvironment()
{
    // Static because the returned array points at it after this function has returned; the other
    // entries point into environ itself.
    static char kNullAudio[] = "ALSOFT_DRIVERS=null";
    std::vector<char*> env;
    bool chosen = false;
    for (char** e = environ; *e; ++e) {
        chosen = chosen || std::strncmp(*e, "ALSOFT_DRIVERS=", 15) == 0;
        env.push_back(*e);
    }
    if (!chosen)
        env.push_back(kNullAudio);
    env.push_back(nullptr);
    return env;
}

// Starts argv[0] (looked up on PATH unless it holds a "/") with the rest of
// argv, its streams as actions say, in the tool's environment; 0 or the errno.
int spawnTool(const std::vector<std::string>& argv, const posix_spawn_file_actions_t& actions, pid_t& pid)
{
    // The array borrows the characters of argv and ends with the null pointer that exec requires.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env = toolEnvironment();
    return ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
}

} // namespace

ToolRun runTool(const std::vector<std::string>& argv, const std::string& workDir, bool keepOutput)
{
    ToolRun run;
    if (argv.empty())
        return run;
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    // Close-on-exec keeps the pipes' own descriptors out of the child, and out of children started
    // elsewhere meanwhile, which would hold a write end open and delay the end of file. The copies
    // that dup2 makes on 1 and 2 do not carry the flag, so the tool keeps those.
    if (::pipe2(errPipe, O_CLOEXEC) != 0 || (keepOutput && ::pipe2(outPipe, O_CLOEXEC) != 0)) {
        // The message is built before the close calls, which may change errno.
        run.err = std::string("cannot make a pipe: ") + std::strerror(errno);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            if (fd >= 0)
                ::close(fd);
        return run;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (keepOutput)
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    if (!workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

    pid_t pid = 0;
    const int spawned = spawnTool(argv, actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);
    // While this process holds a write end, the pipe never reports its end and drain would wait
    // forever, so both are closed before reading.
    if (keepOutput)
        ::close(outPipe[1]);
    if (spawned != 0) {
        ::close(errPipe[0]);
        if (keepOutput)
            ::close(outPipe[0]);
        run.err = "cannot run " + argv[0] + ": " + std::strerror(spawned);
        return run;
    }

    drain(keepOutput ? outPipe[0] : -1, &run.out, errPipe[0], &run.err);
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0)
        if (errno != EINTR)
            return run;
    // A tool ended by a signal has no exit status and yields -1, as one that could not start does;
    // in the latter case err holds the reason.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

bool haveTool(const std::string& name)
{
    if (name.empty())
        return false;
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    std::size_t start = 0;
    // The comparison includes size() so that an empty last entry is tried too: for "/bin:" the
    // second round starts at 5, the length of the string, and looks in the current folder. An
    // unset or empty PATH gets that one round as well.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        // An empty entry of PATH names the current folder.
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        if (::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::string vrmlParserErrors(const std::string& path)
{
    // A tool that exits with 0 but prints a warning still counts as complaining, and one that is
    // not installed gives "exit status -1: cannot run ...".
    const ToolRun run = runTool({"tovrmlx3d", path, "--encoding", "classic"}, "", false);
    if (run.status == 0 && run.err.empty())
        return "";
    return "exit status " + std::to_string(run.status) + ": " + run.err;
}

int startQuietly(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = spawnTool(argv, actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

bool gzipAccepts(const std::string& path)
{
    // The "--" ends the options, so a path that begins with a dash is still taken as a file.
    const ToolRun run = runTool({"gzip", "-t", "--", path}, "", false);
    std::cerr << run.err;
    return run.status == 0;
}

} // namespace brushlight::test
