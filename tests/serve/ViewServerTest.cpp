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

#include <filesystem>
#include <string>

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
