#include "serve/ViewServer.h"

#include "base/ErrorText.h"
#include "base/IgnoringCase.h"
#include "convert/BrowserFiles.h"
#include "convert/WorldPage.h"
#include "vrml/ResourceUrl.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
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
        {".wrl", "model/vrml"},
    };
    const std::string name = file.filename().string();
    for (const auto& [ending, type] : kTypes)
        if (endsWith(name, ending))
            return type;
    return "application/octet-stream";
}

bool readWhole(const fs::path& file, std::string& bytes)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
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

int ViewServer::start()
{
    server_ = std::make_unique<httplib::Server>();
    server_->set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string host = request.get_header_value("Host");
        const std::string port = ":" + std::to_string(port_);
        if (host != kHost + port && host != "localhost" + port) {
            response.status = 403;
            response.set_content("This server only answers requests for its own address.\n", "text/plain");
            return;
        }
        std::string bytes;
        if (std::optional<fs::path> file = fileInside(root_, request.target)) {
            if (readWhole(*file, bytes)) {
                response.set_content(bytes, contentType(*file));
                return;
            }
            response.status = 500;
            return;
        }
        const std::optional<fs::path> relative = relativeName(request.target);
        if (relative && relative->empty()) {
            response.set_content(worldList(root_), "text/html; charset=utf-8");
            return;
        }
        if (relative) {
            const std::string name = relative->generic_string();
            // X_ITE from the installed copy when the folder has none.
            const std::string browserPrefix = std::string(kBrowserFolder) + "/";
            if (!browserFiles_.empty() && name.rfind(browserPrefix, 0) == 0) {
                const std::string inner = "/" + resourceUrl(name.substr(browserPrefix.size()));
                if (std::optional<fs::path> file = fileInside(browserFiles_, inner); file && readWhole(*file, bytes)) {
                    response.set_content(bytes, contentType(*file));
                    return;
                }
            }
            // The page of a world converted without one.
            if (relative->parent_path().empty() && endsWith(name, ".html")) {
                const std::string world = name.substr(0, name.size() - 5) + ".wrl";
                if (const std::optional<fs::path> file = fileInside(root_, "/" + resourceUrl(world))) {
                    response.set_content(worldFilePageText(file->string(), world), "text/html; charset=utf-8");
                    return;
                }
            }
        }
        response.status = 404;
        response.set_content("Not found\n", "text/plain");
    });
    port_ = server_->bind_to_any_port(kHost);
    if (port_ <= 0)
        throwError("Can't serve on %s: no free port", kHost);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return port_;
}

void ViewServer::stop()
{
    if (server_)
        server_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string ViewServer::url(const std::string& fileName) const
{
    return "http://" + std::string(kHost) + ":" + std::to_string(port_) + "/" + resourceUrl(fileName);
}

} // namespace brushlight
