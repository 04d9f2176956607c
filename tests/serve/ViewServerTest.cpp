// The viewer's server: only files inside its folder, only on the loopback
// address, only for requests addressed to itself.

#include "serve/ViewServer.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>

#include <atomic>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace brushlight;
namespace fs = std::filesystem;

namespace {

class ViewServerTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path root;

    void SetUp() override
    {
        fs::create_directories(dir.file("out/sub"));
        test::writeFile(dir.file("out/world.wrl"), "#VRML V2.0 utf8\n");
        test::writeFile(dir.file("out/world.glb"), std::string("glTF\2\0\0\0", 8));
        test::writeFile(dir.file("out/sub/a b.gif"), "GIF89a");
        test::writeFile(dir.file("secret.txt"), "secret");
        fs::create_symlink(dir.file("secret.txt"), dir.file("out/link.txt"));
        fs::create_symlink(dir.path(), dir.file("out/up"));
        fs::create_symlink("world.wrl", dir.file("out/alias.wrl"));
        root = fs::canonical(dir.file("out"));
    }
};

TEST_F(ViewServerTest, OnlyFilesInsideTheFolderAreFound)
{
    const std::pair<const char*, const char*> found[] = {
        {"/world.wrl", "world.wrl"},
        {"/world.wrl?x=1", "world.wrl"},
        {"/sub/a%20b.gif", "sub/a b.gif"},
        {"//sub/./a%20b.gif", "sub/a b.gif"},
        {"/alias.wrl", "world.wrl"}, // a link that stays inside
    };
    for (const auto& [target, file] : found) {
        const auto path = ViewServer::fileInside(root, target);
        ASSERT_TRUE(path) << target;
        EXPECT_EQ(*path, root / file) << target;
    }
    const char* refused[] = {
        "/../secret.txt",      "/sub/../../secret.txt", "/%2e%2e/secret.txt", "/%2E%2e/secret.txt",
        "/sub/%2e%2e/world.wrl", "/..%2fsecret.txt",    "/..%5csecret.txt",  "/sub%5c..%5c..%5csecret.txt",
        "/link.txt",           "/up/secret.txt",        "/world.wrl%00.gif", "/%zz",
        "/world.wrl%",         "world.wrl",             "/sub",              "/",
        "/missing.wrl",
    };
    for (const char* target : refused)
        EXPECT_FALSE(ViewServer::fileInside(root, target)) << target;
    // An absolute path is read inside the folder, never as the system's.
    EXPECT_FALSE(ViewServer::fileInside(root, dir.file("secret.txt")));
    EXPECT_FALSE(ViewServer::fileInside(root, "/" + dir.file("secret.txt")));
}

// Connecting to the port on an address of the machine other than loopback.
bool reachableOff(int port)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool reached = false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        sockaddr_in address = *reinterpret_cast<sockaddr_in*>(a->ifa_addr);
        if ((ntohl(address.sin_addr.s_addr) >> 24) == 127)
            continue;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        reached = reached || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
    }
    ::freeifaddrs(list);
    return reached;
}

TEST_F(ViewServerTest, ServesTheFolderOnLoopbackToItsOwnAddressOnly)
{
    fs::create_directories(dir.file("x_ite"));
    test::writeFile(dir.file("x_ite/x_ite.min.js"), "script");
    ViewServer server(dir.file("out"), dir.file("x_ite"));
    const int port = server.start();
    ASSERT_GT(port, 0);
    EXPECT_EQ(server.url("a b.html"), "http://127.0.0.1:" + std::to_string(port) + "/a%20b.html");

    httplib::Client client("127.0.0.1", port);
    auto world = client.Get("/world.wrl");
    ASSERT_TRUE(world);
    EXPECT_EQ(world->status, 200);
    EXPECT_EQ(world->body, "#VRML V2.0 utf8\n");
    EXPECT_EQ(world->get_header_value("Content-Type"), "model/vrml");
    EXPECT_FALSE(world->has_header("Content-Encoding"));
    auto glb = client.Get("/world.glb");
    ASSERT_TRUE(glb);
    EXPECT_EQ(glb->status, 200);
    EXPECT_EQ(glb->get_header_value("Content-Type"), "model/gltf-binary");

    EXPECT_EQ(client.Get("/%2e%2e/secret.txt")->status, 404);
    EXPECT_EQ(client.Get("/link.txt")->status, 404);
    // Without a page of its own, a world gets one, and X_ITE comes from the installed copy.
    auto page = client.Get("/world.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("data-world=\"world.wrl\""), std::string::npos);
    EXPECT_EQ(client.Get("/x_ite/x_ite.min.js")->body, "script");
    EXPECT_EQ(client.Get("/x_ite/../secret.txt")->status, 404);
    EXPECT_EQ(client.Get("/missing.html")->status, 404);
    // The folder itself lists its worlds.
    EXPECT_NE(client.Get("/")->body.find("<a href=\"world.html\">world.wrl</a>"), std::string::npos);

    // A page elsewhere reaching this port through another host name is refused.
    auto rebound = client.Get("/world.wrl", {{"Host", "attacker.example:" + std::to_string(port)}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403);
    EXPECT_FALSE(reachableOff(port));
    server.stop();
}

// A folder beside the served one whose name begins with the served folder's
// name is outside it: links into it are not followed, for the folder's own
// files and for the installed X_ITE copy alike.
TEST_F(ViewServerTest, LinksIntoASiblingFolderOfTheSameBeginningAreRefused)
{
    fs::create_directories(dir.file("out2/secret"));
    test::writeFile(dir.file("out2/secret/key.txt"), "secret");
    fs::create_symlink(dir.file("out2/secret"), dir.file("out/a"));
    fs::create_symlink(dir.file("out2/secret/key.txt"), dir.file("out/key.txt"));
    fs::create_symlink("../../out2/secret/key.txt", dir.file("out/sub/relative.txt"));
    fs::create_directories(dir.file("x_ite"));
    fs::create_directories(dir.file("x_ite-old"));
    test::writeFile(dir.file("x_ite/x_ite.min.js"), "script");
    test::writeFile(dir.file("x_ite-old/old.js"), "old");
    fs::create_symlink(dir.file("x_ite-old/old.js"), dir.file("x_ite/old.js"));

    ViewServer server(dir.file("out"), dir.file("x_ite"));
    const int port = server.start();
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    const std::pair<const char*, int> requests[] = {
        {"/a/key.txt", 404},        {"/key.txt", 404}, {"/sub/relative.txt", 404},
        {"/x_ite/old.js", 404},     {"/world.wrl", 200}, {"/x_ite/x_ite.min.js", 200},
    };
    for (const auto& [target, status] : requests) {
        auto response = client.Get(target);
        ASSERT_TRUE(response) << target;
        EXPECT_EQ(response->status, status) << target;
        EXPECT_EQ(response->body.find("secret"), std::string::npos) << target;
        EXPECT_EQ(response->body.find("old"), std::string::npos) << target;
    }
    server.stop();
}

} // namespace

namespace {

using Clock = std::chrono::steady_clock;

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Clients that send their request a byte a second, from a thread of their own.
class SlowClients {
public:
    SlowClients(int port, int count)
    {
        for (int i = 0; i < count; ++i)
            if (const int fd = connectTo(port); fd >= 0)
                fds_.push_back(fd);
        thread_ = std::thread([this, port] {
            const std::string request = "GET /world.wrl HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
            for (std::size_t i = 0; i < request.size() && !done_; ++i) {
                for (int fd : fds_)
                    (void)!::send(fd, &request[i], 1, MSG_NOSIGNAL);
                for (int t = 0; t < 10 && !done_; ++t)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~SlowClients()
    {
        done_ = true;
        thread_.join();
        for (int fd : fds_)
            ::close(fd);
    }
    std::size_t connected() const { return fds_.size(); }

private:
    std::vector<int> fds_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The behaviour deadlines below are generous for a loaded machine; the
// figures themselves are printed.
constexpr double kAnswerDeadline = 3.0;

} // namespace

// Thirty clients that trickle their requests a byte a second hold no worker:
// a normal request is answered at once, and stopping the server (Ctrl-C)
// ends it at once, dropping them.
TEST_F(ViewServerTest, SlowClientsNeitherStallOtherRequestsNorTheStop)
{
    ViewServer server(dir.file("out"), "");
    const int port = server.start();
    SlowClients slow(port, 30);
    ASSERT_EQ(slow.connected(), 30u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // they are well under way

    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10, 0);
        auto world = client.Get("/world.wrl");
        const double took = secondsSince(start);
        ASSERT_TRUE(world);
        EXPECT_EQ(world->status, 200);
        EXPECT_EQ(world->body, "#VRML V2.0 utf8\n");
        EXPECT_LT(took, kAnswerDeadline);
        std::printf("[ info ] answered beside 30 slow clients in %.3f s\n", took);
    }
    const auto start = Clock::now();
    server.stop();
    const double took = secondsSince(start);
    EXPECT_LT(took, kAnswerDeadline);
    std::printf("[ info ] stopped beside 30 slow clients in %.3f s\n", took);
    EXPECT_LT(connectTo(port), 0) << "still listening";
}

// A client whose head is not whole within the deadline is dropped, while the
// server goes on answering.
TEST_F(ViewServerTest, AHeadThatNeverEndsIsDropped)
{
    ViewServer server(dir.file("out"), "");
    const int port = server.start();
    const int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    const std::string part = "GET /world.wrl HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    ASSERT_EQ(::send(fd, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
    // Bytes keep coming, a header line every half second, never the end.
    const auto start = Clock::now();
    std::string reply;
    while (secondsSince(start) < 30) {
        (void)!::send(fd, "X-More: 1\r\n", 11, MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 500) > 0) {
            char buffer[512];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    const double took = secondsSince(start);
    ::close(fd);
    EXPECT_EQ(reply.rfind("HTTP/1.1 408 ", 0), 0u) << reply;
    EXPECT_LT(took, 20.0) << "the head's deadline did not hold";
    std::printf("[ info ] a never-ending head was dropped after %.1f s\n", took);
    httplib::Client client("127.0.0.1", port);
    EXPECT_EQ(client.Get("/world.wrl")->status, 200);
}

// A large file is streamed: the serving process's memory does not grow with
// its size. The server runs in a child of its own, so its peak memory is
// its own alone.
TEST_F(ViewServerTest, LargeFilesAreStreamedWithoutGrowingMemory)
{
    constexpr std::int64_t kSize = 200ll << 20;
    {
        const int fd = ::open(dir.file("out/large.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kSize), 0); // sparse: no disk used
        ::close(fd);
    }
    int ports[2];
    ASSERT_EQ(::pipe(ports), 0);
    int stopPipe[2];
    ASSERT_EQ(::pipe(stopPipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ViewServer server(dir.file("out"), "");
        const int port = server.start();
        (void)!::write(ports[1], &port, sizeof port);
        char c;
        (void)!::read(stopPipe[0], &c, 1);
        server.stop();
        // The peak resident size, in kB, as the exit status cannot hold it.
        std::ifstream status("/proc/self/status");
        std::string line;
        long peak = -1;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0)
                peak = std::stol(line.substr(6));
        (void)!::write(ports[1], &peak, sizeof peak);
        ::_exit(0);
    }
    int port = 0;
    ASSERT_EQ(::read(ports[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    // Four at once, each read to its end.
    std::vector<std::thread> clients;
    std::vector<std::int64_t> received(4, 0);
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(60, 0);
            client.Get("/large.bin", [&](const char*, std::size_t n) {
                received[i] += static_cast<std::int64_t>(n);
                return true;
            });
        });
    for (std::thread& t : clients)
        t.join();
    ASSERT_EQ(::write(stopPipe[1], "s", 1), 1);
    long peakKb = -1;
    ASSERT_EQ(::read(ports[0], &peakKb, sizeof peakKb), static_cast<ssize_t>(sizeof peakKb));
    ::waitpid(child, nullptr, 0);
    for (std::int64_t n : received)
        EXPECT_EQ(n, kSize);
    // Four copies would be 800 MB; the server itself needs a few.
    EXPECT_LT(peakKb, 64 * 1024) << "kB at the peak";
    std::printf("[ info ] peak resident size serving 4 x 200 MB: %ld kB\n", peakKb);
    for (int fd : {ports[0], ports[1], stopPipe[0], stopPipe[1]})
        ::close(fd);
}

// Clients that go away while a file is still being sent to them (a browser
// leaving the page) cost the server that answer only: the program goes on
// (here SIGPIPE would end the test program) and answers the next request.
TEST_F(ViewServerTest, ClientsLeavingMidAnswerLeaveTheServerRunning)
{
    {
        const int fd = ::open(dir.file("out/large.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 64ll << 20), 0); // sparse: no disk used
        ::close(fd);
    }
    ViewServer server(dir.file("out"), "");
    const int port = server.start();
    ASSERT_GT(port, 0);
    const std::string request = "GET /large.bin HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    for (int i = 0; i < 8; ++i) {
        const int fd = connectTo(port);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        char buffer[4096];
        ASSERT_GT(::recv(fd, buffer, sizeof buffer, 0), 0); // the answer has begun
        const linger reset{1, 0}; // closed at once, unread data dropped: the server's next send fails
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
    }
    httplib::Client client("127.0.0.1", port);
    const auto answer = client.Get("/world.wrl");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "#VRML V2.0 utf8\n");
}
