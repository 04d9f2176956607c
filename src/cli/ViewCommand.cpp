/*
 * Serves a folder to the browser until an interrupt comes. The named path is first split into a
 * folder and the page to open; then the server starts, interrupts are tied to a local counter, the
 * address is printed, and a browser is launched unless that is turned off. The calling thread then
 * only polls the counter and the launched process before it stops the server.
 */
#include "cli/ViewCommand.h"

#include "base/ErrorText.h"
#include "base/IgnoringCase.h"
#include "cli/CliOptions.h"
#include "cli/CommandLine.h"
#include "cli/InputPath.h"
#include "cli/InterruptHandler.h"
#include "cli/StatusLine.h"
#include "cli/TerminalText.h"
#include "convert/BrowserFiles.h"
#include "convert/WorldPage.h"
#include "serve/ViewServer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace brushlight {

namespace {

// Starts xdg-open on url (no shell; its output goes nowhere); 0 when it could not start.
pid_t openInBrowser(const std::string& url)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid = 0;
    // Searches PATH for the program and returns an error number instead of setting errno.
    const int failed = posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? 0 : pid;
}

bool endsWithIgnoringCase(const std::string& name, std::string_view end)
{
    // The name must be longer than the ending, so a file called just ".html" does not match.
    return name.size() > end.size() && equalIgnoringCase(std::string_view(name).substr(name.size() - end.size()), end);
}

// The page to open for a file named to --view: a page itself, the page of a
// world (the folder's own, or the one the server makes), else none.
std::string viewedPage(const std::string& name)
{
    if (endsWithIgnoringCase(name, ".html"))
        return name;
    // For "map.wrl" and the ending ".wrl", the first 7 - 4 = 3 characters are kept, giving
    // "map.html".
    for (const char* ending : ViewServer::kWorldEndings)
        if (endsWithIgnoringCase(name, ending))
            return name.substr(0, name.size() - std::string_view(ending).size()) + ".html";
    return {};
}

} // namespace

int runViewCommand(const CliOptions& options, StatusLine& status)
{
    const std::filesystem::path path = fullPath(*options.view);
    std::error_code error;
    std::string folder = path.string();
    std::string page;
    // With an error code these tests don't throw; a path that doesn't exist is false in both and
    // ends in throwError.
    if (!std::filesystem::is_directory(path, error)) {
        if (!std::filesystem::is_regular_file(path, error))
            throwError("Can't open file '%s'", path.c_str());
        folder = path.parent_path().string();
        page = viewedPage(path.filename().string());
        if (page.empty())
            throw UsageError("--view shows a folder, a web page (.html) or a world (.wrl, .wrz, .wrl.gz, .x3dv); '"
                             + *options.view + "' is none of these (convert a map first, with --html for its page)");
    } else if (std::filesystem::is_regular_file(path / "index.html", error)) {
        page = "index.html";
    }

    ViewServer server(folder, findBrowserFiles());
    server.start();
    std::atomic<std::int32_t> stop{0};
    // Presses made before this point are added to stop, so an early Ctrl-C ends the loop at its
    // first test.
    watchInterrupts(stop);
    const std::string url = server.url(page);
    std::printf("Serving '%s' at %s (Ctrl-C stops)\n", terminalText(folder).c_str(), url.c_str());
    std::fflush(stdout);
    pid_t opener = 0;
    if (!options.noOpen && (opener = openInBrowser(url)) == 0)
        status.print("brushlight-cli: xdg-open could not be started; open " + url + " yourself");

    while (stop.load() == 0) {
        // Reaps xdg-open once it exits, without blocking, so no zombie stays while serving; the
        // zero then ends the asking.
        if (opener > 0 && ::waitpid(opener, nullptr, WNOHANG) == opener)
            opener = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    server.stop();
    status.print("brushlight-cli: stopped serving");
    return kExitSuccess;
}

} // namespace brushlight
