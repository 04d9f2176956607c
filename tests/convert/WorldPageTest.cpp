// Web pages of worlds and the X_ITE files they load.

#include "convert/BrowserFiles.h"
#include "convert/WorldPage.h"
#include "base/ErrorText.h"
#include "job/MessageLog.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace brushlight;

namespace {

TEST(WorldPage, PageNameFollowsTheWorld)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/out/base1.wrl", "/out/base1.html"},
        {"/out/Base1.WRL", "/out/Base1.html"},
        {"/out/base1.wrl.gz", "/out/base1.html"},
        {"/out/base1", "/out/base1.html"},
        {"/out/my map.v2.wrl", "/out/my map.v2.html"},
    };
    for (const auto& [world, page] : cases)
        EXPECT_EQ(worldPagePath(world), page) << world;
}

// Map text and file names reach the page as text, never as markup or script.
TEST(WorldPage, TitleAndWorldNameAreEscaped)
{
    const std::string page = worldPageText("Tom & \"Jerry\" <script>", "a b#'<.wrl");
    EXPECT_NE(page.find("<title>Tom &amp; &quot;Jerry&quot; &lt;script&gt;</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<h1>Tom &amp; &quot;Jerry&quot; &lt;script&gt;</h1>"), std::string::npos);
    EXPECT_NE(page.find("data-world=\"a%20b%23&#39;%3C.wrl\""), std::string::npos) << page;
    // X_ITE comes from the folder beside the page, nothing from elsewhere.
    EXPECT_NE(page.find("<script src=\"x_ite/x_ite.min.js\"></script>"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos);
    EXPECT_NE(page.find("<select id=\"viewpoints\">"), std::string::npos);
}

TEST(WorldPage, IndexListsMapsByTitle)
{
    const std::string index = indexPageText({{"zeta", "maps/z.bsp", "z.html"},
                                             {"Alpha & Co", "maps/a.bsp", "a b.html"},
                                             {"beta", "maps/b.bsp", "b.html"}});
    const std::size_t alpha = index.find("<li><a href=\"a%20b.html\">Alpha &amp; Co</a> <span>maps/a.bsp</span></li>");
    const std::size_t beta = index.find("<a href=\"b.html\">beta</a>");
    const std::size_t zeta = index.find("<a href=\"z.html\">zeta</a>");
    ASSERT_NE(alpha, std::string::npos) << index;
    ASSERT_NE(beta, std::string::npos);
    ASSERT_NE(zeta, std::string::npos);
    EXPECT_LT(alpha, beta);
    EXPECT_LT(beta, zeta);
}

TEST(BrowserFiles, CopiedOnceAndRenewedWhenTheyChange)
{
    test::TempDir dir;
    const std::string source = dir.file("x_ite");
    std::filesystem::create_directories(source + "/assets/components");
    test::writeFile(source + "/x_ite.min.js", "script");
    test::writeFile(source + "/assets/components/A.min.js", "component");
    const std::string out = dir.file("out");

    MessageLog log;
    copyBrowserFiles(source, out, log);
    EXPECT_EQ(test::readFile(out + "/x_ite/x_ite.min.js"), "script");
    EXPECT_EQ(test::readFile(out + "/x_ite/assets/components/A.min.js"), "component");
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].text, "Copied 2 X_ITE files to '" + out + "/x_ite'.");

    // Again: nothing to do, nothing logged.
    copyBrowserFiles(source, out, log);
    EXPECT_EQ(log.entries().size(), 1u);

    // A newer X_ITE replaces what differs.
    test::writeFile(source + "/x_ite.min.js", "script 2");
    copyBrowserFiles(source, out, log);
    EXPECT_EQ(test::readFile(out + "/x_ite/x_ite.min.js"), "script 2");
    EXPECT_EQ(log.entries().back().text, "Copied 1 X_ITE files to '" + out + "/x_ite'.");

    EXPECT_THROW(copyBrowserFiles(dir.file("missing"), out, log), ErrorText);
}

TEST(BrowserFiles, FoundWhereTheEnvironmentSays)
{
    test::TempDir dir;
    ::setenv("BRUSHLIGHT_X_ITE_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(findBrowserFiles(), "");
    test::writeFile(dir.file("x_ite.min.js"), "script");
    EXPECT_EQ(findBrowserFiles(), dir.path());
    ::unsetenv("BRUSHLIGHT_X_ITE_DIR");
}

} // namespace
