#pragma once
// ViewServer: shows an output folder in the user's web browser. It serves the
// folder read-only over HTTP on the loopback address (127.0.0.1) on a free
// port, and only files inside it: a path with a ".." part (also encoded, as
// "%2e%2e"), a backslash or a NUL is refused, and a name that leads out of
// the folder through a symbolic link is not found. Requests must name the
// server itself as their host (127.0.0.1 or localhost with its port), so a web
// page elsewhere cannot read the folder through a name that resolves to this
// machine. A world converted without --html still opens: its NAME.html and the
// X_ITE files are served from the installed copy when the folder lacks them,
// and the folder's address without a page lists its worlds.
//
// Clients cannot hold it: each connection has a few seconds for its whole
// request head, however slowly its bytes come, while the heads of all
// connections are gathered at once and complete requests are answered by
// workers; files are streamed from disk, never read whole; stop() ends it at
// once, dropping open connections. Every answer closes its connection.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace brushlight {

class ViewServer {
public:
    // folder: what is served; browserFiles: the installed X_ITE files (may be
    // empty, then only the folder's own x_ite/ serves).
    ViewServer(const std::string& folder, std::string browserFiles);
    ~ViewServer();
    ViewServer(const ViewServer&) = delete;
    ViewServer& operator=(const ViewServer&) = delete;

    // Binds 127.0.0.1 on a free port and serves on a thread of its own.
    // Returns the port; throws ErrorText when no port can be had.
    int start();
    // Stops serving and waits for the serving thread.
    void stop();

    int port() const noexcept { return port_; }
    // The address of a file of the folder (its name relative to the folder;
    // empty for the folder itself).
    std::string url(const std::string& fileName = {}) const;

    // The regular file inside root (a canonical folder) that the request
    // target (path and query as sent, percent-encoded) names, or none.
    static std::optional<std::filesystem::path> fileInside(const std::filesystem::path& root,
                                                           const std::string& target);

    // The endings of the world files it makes a page for, in the order tried.
    static constexpr const char* kWorldEndings[] = {".wrl", ".wrz", ".wrl.gz", ".x3dv"};

private:
    struct Engine;
    void gatherHeads();
    void answerRequests();
    void answer(int fd, const std::string& head);

    std::filesystem::path root_;
    std::filesystem::path browserFiles_;
    std::unique_ptr<Engine> engine_;
    int port_ = 0;
};

} // namespace brushlight
