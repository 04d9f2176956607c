#include "serve/ViewServer.h"

#include "base/ErrorText.h"
#include "base/IgnoringCase.h"
#include "convert/BrowserFiles.h"
#include "convert/WorldPage.h"
#include "vrml/ResourceUrl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace brushlight {

namespace {

constexpr const char* kHost = "127.0.0.1";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The target's path, percent-decoded; none when an escape is broken.
std::optional<std::string> decodedPath(const std::string& target)
{
    const std::string raw = target.substr(0, target.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            path += raw[i];
            continue;
        }
        if (i + 2 >= raw.size() || hexValue(raw[i + 1]) < 0 || hexValue(raw[i + 2]) < 0)
            return std::nullopt;
        path += static_cast<char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]));
        i += 2;
    }
    return path;
}

// The file name the target names relative to the served folder (parts joined
// by "/", "." parts and empty parts dropped); none for "..", "\" or NUL.
std::optional<fs::path> relativeName(const std::string& target)
{
    const std::optional<std::string> path = decodedPath(target);
    if (!path || path->empty() || path->front() != '/' || path->find('\\') != std::string::npos
        || path->find('\0') != std::string::npos)
        return std::nullopt;
    fs::path relative;
    std::size_t start = 1;
    while (start <= path->size()) {
        std::size_t end = path->find('/', start);
        if (end == std::string::npos)
            end = path->size();
        const std::string part = path->substr(start, end - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            relative /= part;
        start = end + 1;
    }
    return relative;
}

bool endsWith(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() && equalIgnoringCase(std::string_view(text).substr(text.size() - end.size()), end);
}

const char* contentType(const fs::path& file)
{
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript"}, {".mjs", "text/javascript"},
        {".css", "text/css"},                  {".json", "application/json"}, {".wasm", "application/wasm"},
        {".svg", "image/svg+xml"},             {".png", "image/png"},    {".gif", "image/gif"},
        {".jpg", "image/jpeg"},                {".wav", "audio/wav"},    {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"}, {".md", "text/plain; charset=utf-8"},
        // A compressed world goes out as its gzip bytes: the page unpacks it.
        {".wrl", "model/vrml"},                {".glb", "model/gltf-binary"},
    };
    const std::string name = file.filename().string();
    for (const auto& [ending, type] : kTypes)
        if (endsWith(name, ending))
            return type;
    return "application/octet-stream";
}

using Clock = std::chrono::steady_clock;

// A request's head (request line and header fields) must come whole within
// this time of the connection, however its bytes trickle in; a client that
// takes longer is dropped, so slow clients hold no worker and no answer.
constexpr auto kHeadDeadline = std::chrono::seconds(5);
constexpr std::size_t kMaxHeadBytes = 16 << 10;
// Connections still sending their head; beyond it the oldest one is dropped.
constexpr std::size_t kMaxPendingHeads = 256;
// Workers that answer complete requests, and how long one waits for a
// client that stops reading its answer before it gives up.
constexpr int kWorkers = 8;
constexpr auto kSendIdleLimit = std::chrono::seconds(20);
// How often a waiting worker looks whether the server is stopping.
constexpr int kStopCheckMs = 100;
constexpr std::size_t kSendChunk = 256 << 10;

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 431: return "Request Header Fields Too Large";
    default: return "Internal Server Error";
    }
}

// What one request is answered with: a text, or a file streamed from disk.
struct Reply {
    int status = 404;
    std::string type = "text/plain";
    std::string text = "Not found\n";
    fs::path file; // when not empty, the body (text unused)
};

// The answer for a file of the disk (found by fileInside).
Reply fileReply(const fs::path& file)
{
    Reply reply;
    reply.status = 200;
    reply.type = contentType(file);
    reply.file = file;
    return reply;
}

Reply textReply(int status, std::string type, std::string text)
{
    Reply reply;
    reply.status = status;
    reply.type = std::move(type);
    reply.text = std::move(text);
    return reply;
}

// The value of a header field of a request head (name matched ignoring case).
std::string headerValue(const std::string& head, std::string_view name)
{
    std::size_t line = head.find("\r\n");
    while (line != std::string::npos && line + 2 < head.size()) {
        const std::size_t start = line + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view field(head.data() + start, (end == std::string::npos ? head.size() : end) - start);
        const std::size_t colon = field.find(':');
        if (colon != std::string_view::npos && equalIgnoringCase(field.substr(0, colon), name)) {
            std::string_view value = field.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.remove_suffix(1);
            return std::string(value);
        }
        line = end;
    }
    return {};
}

// Waits until fd can take more bytes, looking every kStopCheckMs whether the
// server stops; false when it stops, the client is gone or stays idle.
bool waitWritable(int fd, const std::atomic<bool>& stopping)
{
    const auto giveUp = Clock::now() + kSendIdleLimit;
    while (!stopping.load()) {
        pollfd p{fd, POLLOUT, 0};
        const int n = ::poll(&p, 1, kStopCheckMs);
        if (n > 0)
            return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
        if (n < 0 && errno != EINTR)
            return false;
        if (Clock::now() > giveUp)
            return false;
    }
    return false;
}

bool sendAll(int fd, const char* data, std::size_t size, const std::atomic<bool>& stopping)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitWritable(fd, stopping))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// sendfile has no MSG_NOSIGNAL: a client that goes away while its answer is
// sent (a browser leaving the page) would raise SIGPIPE, which ends the
// whole program. While a file is sent, the signal is held back for the
// sending thread, and one that the sending raised is taken back unseen.
class PipeSignalHeld {
public:
    PipeSignalHeld() noexcept
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        wasPending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        held_ = ::pthread_sigmask(SIG_BLOCK, &pipe_, &before_) == 0;
    }
    ~PipeSignalHeld()
    {
        if (!held_)
            return;
        const int error = errno;
        sigset_t pending;
        if (!wasPending_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            while (::sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
        errno = error;
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_;
    sigset_t before_;
    bool wasPending_ = false;
    bool held_ = false;
};

// Streams size bytes of file from its start: the kernel copies them, so no
// more than a socket buffer of a file is ever in memory, whatever its size.
bool sendFile(int fd, int file, off_t size, const std::atomic<bool>& stopping)
{
    const PipeSignalHeld quiet;
    off_t offset = 0;
    while (offset < size) {
        const ssize_t sent = ::sendfile(fd, file, &offset, std::min<std::size_t>(kSendChunk, size - offset));
        if (sent > 0)
            continue;
        if (sent == 0)
            return false; // the file got shorter
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable(fd, stopping))
            continue;
        return false;
    }
    return true;
}

// Worlds of the folder (*.wrl), for the folder's address when it has no index.
std::string worldList(const fs::path& root)
{
    std::vector<IndexEntry> entries;
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (endsWith(name, ".wrl"))
            entries.push_back({name, name, fs::path(worldPagePath(name)).filename().string()});
    }
    return indexPageText(std::move(entries));
}

// True when path (canonical) is below root (canonical) by whole components:
// "/x/site2/a" is not below "/x/site", though its text begins with it.
bool liesBelow(const fs::path& path, const fs::path& root)
{
    auto inner = path.begin();
    for (auto part = root.begin(); part != root.end(); ++part, ++inner) {
        // A root written with a trailing separator ends in an empty part,
        // which names no folder.
        if (part->empty())
            break;
        if (inner == path.end() || *inner != *part)
            return false;
    }
    return inner != path.end();
}

} // namespace

// The serving machinery: one thread gathers the request heads of every
// connection at once (poll), each with its deadline, and hands complete ones
// to the workers, which answer and close the connection. Stopping wakes the
// gathering thread through a pipe and shuts every open connection down, so
// it takes at most a worker's stop check, whatever the clients do.
struct ViewServer::Engine {
    int listenFd = -1;
    int wake[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::thread gatherer;
    std::vector<std::thread> workers;
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::pair<int, std::string>> requests; // connection and its head
    std::set<int> answering;                          // connections the workers hold

    ~Engine()
    {
        for (int fd : {listenFd, wake[0], wake[1]})
            if (fd >= 0)
                ::close(fd);
        for (const auto& request : requests)
            ::close(request.first);
    }
};

std::optional<fs::path> ViewServer::fileInside(const fs::path& root, const std::string& target)
{
    const std::optional<fs::path> relative = relativeName(target);
    if (!relative)
        return std::nullopt;
    std::error_code error;
    // Every link resolved: what is left must still lie below root.
    const fs::path file = fs::canonical(root / *relative, error);
    if (error || !fs::is_regular_file(file, error))
        return std::nullopt;
    if (!liesBelow(file, root))
        return std::nullopt;
    return file;
}

ViewServer::ViewServer(const std::string& folder, std::string browserFiles)
{
    std::error_code error;
    root_ = fs::canonical(folder, error);
    if (error || !fs::is_directory(root_, error))
        throwError("Can't open folder '%s'", folder.c_str());
    if (!browserFiles.empty()) {
        browserFiles_ = fs::canonical(browserFiles, error);
        if (error)
            browserFiles_.clear();
    }
}

ViewServer::~ViewServer() { stop(); }

namespace {

// The answer to a GET or HEAD of target for Host host.
Reply answerFor(const fs::path& root, const fs::path& browserFiles, int port, const std::string& target,
                const std::string& host)
{
    const std::string ownPort = ":" + std::to_string(port);
    if (host != kHost + ownPort && host != "localhost" + ownPort)
        return textReply(403, "text/plain", "This server only answers requests for its own address.\n");
    if (std::optional<fs::path> file = ViewServer::fileInside(root, target))
        return fileReply(*file);
    const std::optional<fs::path> relative = relativeName(target);
    if (relative && relative->empty())
        return textReply(200, "text/html; charset=utf-8", worldList(root));
    if (relative) {
        const std::string name = relative->generic_string();
        // X_ITE from the installed copy when the folder has none.
        const std::string browserPrefix = std::string(kBrowserFolder) + "/";
        if (!browserFiles.empty() && name.rfind(browserPrefix, 0) == 0) {
            const std::string inner = "/" + resourceUrl(name.substr(browserPrefix.size()));
            if (std::optional<fs::path> file = ViewServer::fileInside(browserFiles, inner))
                return fileReply(*file);
        }
        // The page of a world converted without one, of any world ending.
        if (relative->parent_path().empty() && endsWith(name, ".html")) {
            const std::string stem = name.substr(0, name.size() - 5);
            for (const char* ending : ViewServer::kWorldEndings) {
                const std::string world = stem + ending;
                if (const std::optional<fs::path> file = ViewServer::fileInside(root, "/" + resourceUrl(world)))
                    return textReply(200, "text/html; charset=utf-8", worldFilePageText(file->string(), world));
            }
        }
    }
    return Reply();
}

} // namespace

int ViewServer::start()
{
    engine_ = std::make_unique<Engine>();
    Engine& engine = *engine_;
    engine.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    ::inet_pton(AF_INET, kHost, &address.sin_addr);
    socklen_t length = sizeof address;
    if (engine.listenFd < 0 || ::bind(engine.listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(engine.listenFd, SOMAXCONN) != 0
        || ::getsockname(engine.listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::pipe2(engine.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        engine_.reset();
        throwError("Can't serve on %s: no free port", kHost);
    }
    port_ = ntohs(address.sin_port);
    engine.gatherer = std::thread([this] { gatherHeads(); });
    for (int i = 0; i < kWorkers; ++i)
        engine.workers.emplace_back([this] { answerRequests(); });
    return port_;
}

void ViewServer::gatherHeads()
{
    Engine& engine = *engine_;
    struct Pending {
        int fd;
        std::string head;
        Clock::time_point deadline;
    };
    std::deque<Pending> pending; // oldest first
    auto drop = [](int fd, int status) {
        if (status) {
            const std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status)
                + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        ::close(fd);
    };
    std::vector<pollfd> polled;
    while (!engine.stopping.load()) {
        polled.assign({{engine.wake[0], POLLIN, 0}, {engine.listenFd, POLLIN, 0}});
        for (const Pending& p : pending)
            polled.push_back({p.fd, POLLIN, 0});
        int timeout = 1000;
        const auto now = Clock::now();
        for (const Pending& p : pending)
            timeout = std::min<int>(timeout, std::max<int>(0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(p.deadline - now).count()) + 1));
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR)
            break;
        if (polled[0].revents || engine.stopping.load())
            break;
        // Heads that grew, complete ones handed on; then the expired ones.
        std::deque<Pending> still;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            Pending& p = pending[i];
            if (polled[i + 2].revents) {
                char buffer[4096];
                const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    ::close(p.fd);
                    continue;
                }
                if (n > 0)
                    p.head.append(buffer, static_cast<std::size_t>(n));
                const std::size_t end = p.head.find("\r\n\r\n");
                if (end != std::string::npos) {
                    p.head.resize(end + 2);
                    std::lock_guard<std::mutex> guard(engine.lock);
                    engine.requests.emplace_back(p.fd, std::move(p.head));
                    engine.ready.notify_one();
                    continue;
                }
                if (p.head.size() > kMaxHeadBytes) {
                    drop(p.fd, 431);
                    continue;
                }
            }
            if (Clock::now() >= p.deadline) {
                drop(p.fd, 408);
                continue;
            }
            still.push_back(std::move(p));
        }
        pending.swap(still);
        if (polled[1].revents) {
            for (;;) {
                const int fd = ::accept4(engine.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                if (pending.size() >= kMaxPendingHeads) {
                    drop(pending.front().fd, 0);
                    pending.pop_front();
                }
                pending.push_back({fd, {}, Clock::now() + kHeadDeadline});
            }
        }
    }
    for (const Pending& p : pending)
        ::close(p.fd);
}

void ViewServer::answerRequests()
{
    Engine& engine = *engine_;
    for (;;) {
        std::pair<int, std::string> request;
        {
            std::unique_lock<std::mutex> guard(engine.lock);
            engine.ready.wait(guard, [&] { return engine.stopping.load() || !engine.requests.empty(); });
            if (engine.stopping.load())
                return;
            request = std::move(engine.requests.front());
            engine.requests.pop_front();
            engine.answering.insert(request.first);
        }
        answer(request.first, request.second);
        {
            std::lock_guard<std::mutex> guard(engine.lock);
            engine.answering.erase(request.first);
        }
        ::close(request.first);
    }
}

void ViewServer::answer(int fd, const std::string& head)
{
    const std::atomic<bool>& stopping = engine_->stopping;
    // "METHOD TARGET HTTP/1.x"
    const std::size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const std::size_t space = line.find(' ');
    const std::size_t space2 = space == std::string::npos ? std::string::npos : line.find(' ', space + 1);
    Reply reply;
    bool headOnly = false;
    if (space2 == std::string::npos || line.compare(space2 + 1, 5, "HTTP/") != 0) {
        reply = textReply(400, "text/plain", "Bad request\n");
    } else {
        const std::string method = line.substr(0, space);
        headOnly = method == "HEAD";
        if (method != "GET" && !headOnly)
            reply = textReply(405, "text/plain", "Only GET and HEAD are answered\n");
        else
            reply = answerFor(root_, browserFiles_, port_, line.substr(space + 1, space2 - space - 1),
                              headerValue(head, "Host"));
    }
    int file = -1;
    off_t size = static_cast<off_t>(reply.text.size());
    if (!reply.file.empty()) {
        struct stat info;
        file = ::open(reply.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (file < 0 || ::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
            if (file >= 0)
                ::close(file);
            file = -1;
            reply = textReply(500, "text/plain", "The file cannot be read\n");
            size = static_cast<off_t>(reply.text.size());
        } else {
            size = info.st_size;
        }
    }
    const std::string header = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status)
        + "\r\nContent-Type: " + reply.type + "\r\nContent-Length: " + std::to_string(size)
        + "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
    if (sendAll(fd, header.data(), header.size(), stopping) && !headOnly) {
        if (file >= 0)
            sendFile(fd, file, size, stopping);
        else
            sendAll(fd, reply.text.data(), reply.text.size(), stopping);
    }
    if (file >= 0)
        ::close(file);
    // The whole answer is sent before the connection closes: no reset that
    // would cut its end off for a client that sent more than its head.
    ::shutdown(fd, SHUT_WR);
}

void ViewServer::stop()
{
    if (!engine_)
        return;
    Engine& engine = *engine_;
    {
        std::lock_guard<std::mutex> guard(engine.lock);
        engine.stopping.store(true);
        for (int fd : engine.answering)
            ::shutdown(fd, SHUT_RDWR);
    }
    engine.ready.notify_all();
    (void)!::write(engine.wake[1], "s", 1);
    if (engine.gatherer.joinable())
        engine.gatherer.join();
    for (std::thread& worker : engine.workers)
        if (worker.joinable())
            worker.join();
    engine_.reset();
}

std::string ViewServer::url(const std::string& fileName) const
{
    return "http://" + std::string(kHost) + ":" + std::to_string(port_) + "/" + resourceUrl(fileName);
}

} // namespace brushlight
