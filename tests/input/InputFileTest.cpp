/*
 * Tests two readers behind the InputFile interface: DiskFile, over a regular file on disk, and
 * PakMemberFile, over one member of an open PakArchive. Files built in a temporary folder supply
 * the data, and small helpers turn a read into a string and a failed open into its message. A
 * DiskFile keeps a position of its own, while member files on the same archive work through that
 * archive's current member, so opening a second one redirects the first.
 */
#include "input/InputFile.h"
#include "input/PakArchive.h"
#include "input/PakMemberFile.h"
#include "base/ErrorText.h"
#include "support/PakBuilder.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <functional>
#include <string>

using namespace brushlight;
using namespace brushlight::test;

namespace {

// A failed read (-1) and the end of the data both come back as an empty string, so a test that
// must tell them apart calls read itself.
std::string readBytes(InputFile& file, std::int32_t count)
{
    std::string bytes(static_cast<std::size_t>(count), '\0');
    std::int32_t got = file.read(bytes.data(), count);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

std::string openError(const std::function<void()>& open)
{
    try {
        open();
    } catch (const ErrorText& e) {
        return e.text();
    }
    return "(opened)";
}

} // namespace

TEST(DiskFile, ReadSeekAndSizeKeepsPosition)
{
    TempDir dir;
    std::string path = dir.file("data.bin");
    writeFile(path, "0123456789");
    DiskFile file(path);
    EXPECT_EQ(file.name(), path);
    EXPECT_EQ(file.seek(4, 0), 4);
    // Asking for the size must not move the position: the next read still starts at 4 and ends at
    // 7.
    EXPECT_EQ(file.size(), 10);
    EXPECT_EQ(readBytes(file, 3), "456");
    EXPECT_EQ(file.seek(-2, 2), 8);
    EXPECT_EQ(readBytes(file, 5), "89");
    EXPECT_EQ(readBytes(file, 5), "");
    EXPECT_EQ(file.seek(-1, 0), -1);
    EXPECT_EQ(file.seek(0, 3), -1);
    // A position beyond what 32 bits hold fails and moves nothing.
    EXPECT_EQ(file.seek(INT_MAX, 0), INT_MAX);
    // 2147483647 + 1 does not fit, so the position stays at INT_MAX, although the file holds just
    // 10 bytes.
    EXPECT_EQ(file.seek(1, 1), -1);
    EXPECT_EQ(file.seek(0, 1), INT_MAX);

    std::string missing = dir.file("missing.bin");
    // The system's reason follows on a second line.
    EXPECT_EQ(openError([&] { DiskFile f(missing); }), "Can't open file '" + missing + "'\nNo such file or directory");
    EXPECT_EQ(openError([&] { DiskFile f(dir.path()); }), "Can't open file '" + dir.path() + "'\nIs a directory");
    EXPECT_EQ(openError([&] { DiskFile f("/dev/null"); }), "Can't open file '/dev/null'\nIt is not a regular file");
    // A FIFO without a writer is refused at once instead of waiting for one.
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(openError([&] { DiskFile f(fifo); }), "Can't open file '" + fifo + "'\nIt is not a regular file");
}

std::string writeArchive(const TempDir& dir)
{
    std::string path = dir.file("a.pak");
    writeFile(path, buildPak({{"maps/base1.bsp", "ABCDEFGHIJ"}, {"pics/colormap.pcx", "palette"}}));
    return path;
}

class PakMemberFileTest : public ::testing::Test {
protected:
    // Must stay declared before pak: members are initialized in this order, and writeArchive needs
    // the folder to exist.
    TempDir dir;
    PakArchive pak{writeArchive(dir)};
};

TEST_F(PakMemberFileTest, ReadStopsAtMemberEnd)
{
    PakMemberFile file(pak, "Maps/Base1.BSP");
    EXPECT_EQ(file.name(), "Maps/Base1.BSP");
    EXPECT_EQ(file.size(), 10);
    EXPECT_EQ(readBytes(file, 4), "ABCD");
    EXPECT_EQ(readBytes(file, 100), "EFGHIJ");
    EXPECT_EQ(readBytes(file, 100), "");
    EXPECT_EQ(file.read(nullptr, -1), -1);

    // Unlike a missing disk file, a missing member has no system reason, so the message is a
    // single line.
    EXPECT_EQ(openError([&] { PakMemberFile f(pak, "maps/none.bsp"); }), "Can't open file 'maps/none.bsp'");
}

TEST_F(PakMemberFileTest, SeekRules)
{
    PakMemberFile file(pak, "maps/base1.bsp");
    // The cases run in order on one file, each starting where the previous one left the position.
    // Offset -10 from the current position 10 gives 0, for example. Unlike DiskFile, a member
    // refuses a position past its end: 11 from the start fails on these 10 bytes.
    struct Case {
        std::int32_t offset;
        int origin;
        std::int32_t result;
        std::int32_t positionAfter;
    } cases[] = {
        {3, 0, 3, 3},     {0, 2, 10, 10},  {1, 2, -1, 10},  {-10, 1, 0, 0},
        {-1, 0, -1, 0},   {4, 1, 4, 4},    {2, 3, -1, 4},   {-1, 2, 9, 9},
        {-11, 2, -1, 9},  {11, 0, -1, 9},  {INT_MAX, 1, -1, 9}, {INT_MIN, 1, -1, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file.seek(c.offset, c.origin), c.result) << c.offset << " from " << c.origin;
        EXPECT_EQ(file.seek(0, 1), c.positionAfter) << c.offset << " from " << c.origin;
    }
    EXPECT_EQ(readBytes(file, 5), "J");
}

TEST_F(PakMemberFileTest, MemberFilesShareTheCurrentMember)
{
    PakMemberFile map(pak, "maps/base1.bsp");
    EXPECT_EQ(readBytes(map, 2), "AB");
    PakMemberFile palette(pak, "pics/colormap.pcx");
    // Opening the palette selected its member at position 0, so map now reads palette bytes and
    // leaves the position at 3 for the palette's own read below.
    EXPECT_EQ(readBytes(map, 3), "pal");
    EXPECT_EQ(map.size(), 7);
    EXPECT_EQ(readBytes(palette, 10), "ette");
    // A failed open leaves the member as it was.
    EXPECT_THROW(PakMemberFile(pak, "none"), ErrorText);
    EXPECT_EQ(palette.seek(0, 0), 0);
    EXPECT_EQ(readBytes(palette, 3), "pal");
}
