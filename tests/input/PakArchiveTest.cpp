/*
 * Tests PakArchive from opening through lookup, listing, reading and extraction, using archives
 * assembled byte by byte in a temporary folder. An archive has a 12-byte header, member data and a
 * directory of 64-byte entries, which is checked and sorted on opening. selectMember then sets one
 * current member with a position, and the read, seek, size and extract calls work on it, so a
 * successful select has to come first. Damaged input should end in an ErrorText, a refused select
 * or a short read, and a failed extraction must leave the target folder as it was.
 */
#include "input/PakArchive.h"
#include "base/ErrorText.h"
#include "support/FileSizeLimit.h"
#include "support/FolderEntries.h"
#include "support/PakBuilder.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace brushlight;
using namespace brushlight::test;

namespace {

// Writes bytes as an archive in a fresh folder that lives as long as the fixture.
class PakArchiveTest : public ::testing::Test {
protected:
    // Calls with the same name overwrite the same file, so a test that needs two archives at once
    // must pass different names.
    std::string write(const std::string& bytes, const std::string& name = "test.pak")
    {
        std::string path = dir.file(name);
        writeFile(path, bytes);
        return path;
    }

    // Returns the message of the failed open, or "(opened)" when the archive was accepted, so that
    // a wrongly accepted archive shows up in the comparison.
    std::string errorOpening(const std::string& path)
    {
        try {
            PakArchive pak(path);
        } catch (const ErrorText& e) {
            return e.text();
        }
        return "(opened)";
    }

    TempDir dir;
};

// Walks the directory with a cursor that starts at -1, meaning before the first entry. findNext
// moves it to the entry found and puts it back to -1 when nothing is left, which makes the cursor
// ready for another walk.
std::vector<std::string> listAll(const PakArchive& pak, const char* pattern)
{
    std::vector<std::string> names;
    std::int32_t cursor = -1;
    while (const char* name = pak.findNext(pattern, cursor))
        names.push_back(name);
    EXPECT_EQ(cursor, -1);
    return names;
}

// Reads from the current position to the end of the member. The small buffer splits longer members
// over several calls: 10 bytes arrive as 7 and then 3. The loop stops on 0 and on a negative
// result alike.
std::string readRest(PakArchive& pak)
{
    std::string bytes;
    char buffer[7];
    for (std::int32_t got; (got = pak.readMember(buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    return bytes;
}

} // namespace

TEST_F(PakArchiveTest, MalformedArchivesAreInvalid)
{
    // Each row breaks one rule of the header. A length of 65 is not a multiple of 64, even though
    // 65 bytes are there. The offset 100 lies outside a 12-byte file even with an empty directory.
    // 0x7FFFFFC0 is a multiple of 64 and still fits in 32 bits after adding the offset 12, so just
    // the comparison with the file's size can refuse it.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"truncated header", "PACK" + le32(12)},
        {"wrong magic", "PACX" + le32(12) + le32(0)},
        {"directory length 65", pakHeader(12, 65) + std::string(65, '\0')},
        {"directory past end of file", pakHeader(12, 64) + std::string(63, '\0')},
        {"directory offset past end of file", pakHeader(100, 0)},
        {"negative directory offset", pakHeader(-64, 64) + pakEntry("a", 0, 0)},
        {"negative directory length", pakHeader(12, -64) + pakEntry("a", 0, 0)},
        {"huge directory length", pakHeader(12, 0x7FFFFFC0) + pakEntry("a", 0, 0)},
    };
    for (const Case& c : cases) {
        std::string path = write(c.bytes);
        EXPECT_EQ(errorOpening(path), "Invalid pack file '" + path + "'") << c.what;
    }
    // A file that cannot be opened at all gets the system's reason instead of the invalid pack
    // message.
    std::string missing = dir.file("missing.pak");
    EXPECT_EQ(errorOpening(missing), "Can't open file '" + missing + "'\nNo such file or directory");
}

TEST_F(PakArchiveTest, EmptyDirectoryOpens)
{
    PakArchive pak(write(buildPak({})));
    EXPECT_EQ(pak.entryCount(), 0);
    EXPECT_FALSE(pak.selectMember("maps/base1.bsp"));
    std::int32_t cursor = -1;
    EXPECT_EQ(pak.findNext("*", cursor), nullptr);
    EXPECT_EQ(cursor, -1);
}

TEST_F(PakArchiveTest, DirectorySortedIgnoringCaseAndLookupIgnoresCase)
{
    PakArchive pak(write(buildPak({{"sound/b.wav", "B"}, {"maps/base1.bsp", "map"}, {"Pics/colormap.pcx", "pal"}})));
    ASSERT_EQ(pak.entryCount(), 3);
    EXPECT_STREQ(pak.entry(0).name, "maps/base1.bsp");
    EXPECT_STREQ(pak.entry(1).name, "Pics/colormap.pcx");
    EXPECT_STREQ(pak.entry(2).name, "sound/b.wav");
    // Sorting reorders the directory and not the data: "B" was stored first, at 12 right after the
    // header, so "map" starts at 13.
    EXPECT_EQ(pak.entry(0).offset, 13);
    EXPECT_EQ(pak.entry(0).length, 3);

    ASSERT_TRUE(pak.selectMember("MAPS/BASE1.BSP"));
    EXPECT_EQ(pak.memberSize(), 3);
    EXPECT_EQ(readRest(pak), "map");
    ASSERT_TRUE(pak.selectMember("pics/COLORMAP.pcx"));
    EXPECT_EQ(readRest(pak), "pal");
    // Listing does compare letter case, unlike selectMember, so the upper-case pattern misses
    // "maps/base1.bsp".
    EXPECT_TRUE(listAll(pak, "MAPS/*.bsp").empty());
}

TEST_F(PakArchiveTest, WildcardListing)
{
    // Stored out of order: the listing follows the sorted directory.
    PakArchive pak(write(buildPak({{"maps/z.bsp", ""},
                                   {"maps/test/x.bsp", ""},
                                   {"MAPS/base1.bsp", ""},
                                   {"maps/base1.bsp.bak", ""},
                                   {"maps/a.bsp.bsp", ""},
                                   {"maps/B.bsp", ""},
                                   {"maps/base2.bsp", ""},
                                   {"pics/maps.bsp", ""}})));
    using Names = std::vector<std::string>;
    struct Case {
        const char* pattern;
        Names expected;
    } cases[] = {
        {"maps/*.bsp", {"maps/B.bsp", "maps/base2.bsp", "maps/test/x.bsp", "maps/z.bsp"}},
        {"*.bak", {"maps/base1.bsp.bak"}},
        {"maps/base*", {"maps/base1.bsp.bak", "maps/base2.bsp"}},
        {"maps/base2.bsp", {"maps/base2.bsp"}},
        {"maps/b", {"maps/base1.bsp.bak", "maps/base2.bsp"}},
        {"*", {"maps/a.bsp.bsp", "maps/B.bsp", "MAPS/base1.bsp", "maps/base1.bsp.bak", "maps/base2.bsp",
               "maps/test/x.bsp", "maps/z.bsp", "pics/maps.bsp"}},
        {"sound/*", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listAll(pak, c.pattern), c.expected) << c.pattern;

    // The cursor names the entry found; the name points into the directory.
    std::int32_t cursor = -1;
    const char* first = pak.findNext("maps/*.bsp", cursor);
    EXPECT_EQ(first, pak.entry(cursor).name);
    // Entry 0 is "maps/a.bsp.bsp", which the pattern passes over, so the first match is
    // "maps/B.bsp" at 1.
    EXPECT_EQ(cursor, 1);
}

TEST_F(PakArchiveTest, FailedSelectKeepsCurrentMember)
{
    PakArchive pak(write(buildPak({{"a.txt", "first"}, {"b.txt", "second"}})));
    ASSERT_TRUE(pak.selectMember("a.txt"));
    char two[2];
    ASSERT_EQ(pak.readMember(two, 2), 2);
    EXPECT_FALSE(pak.selectMember("c.txt"));
    EXPECT_FALSE(pak.selectMember(""));
    EXPECT_EQ(pak.memberSize(), 5);
    // Both the member and its position survive the failed selects: two of the five bytes were read
    // before them, and the remaining three follow.
    EXPECT_EQ(readRest(pak), "rst");
}

TEST_F(PakArchiveTest, NameLengthLimits)
{
    std::string name55(55, 'n');
    std::string name56(56, 'm');
    // A name field with no NUL is read as its first 55 characters.
    std::string body = "55" "56";
    std::string directory = pakEntry(name55, 12, 2) + pakEntry(name56, 14, 2);
    // The header takes 12 bytes and the body 4, so the directory starts at 16 and holds two
    // entries of 64 bytes.
    PakArchive pak(write(pakHeader(16, 128) + body + directory));
    ASSERT_TRUE(pak.selectMember(name55));
    EXPECT_EQ(readRest(pak), "55");
    // The name asked for is not shortened to fit: all 56 characters are compared with the stored
    // 55 and differ. The same holds for the 56-character name at the end of this test.
    EXPECT_FALSE(pak.selectMember(name56));
    ASSERT_TRUE(pak.selectMember(name56.substr(0, 55)));
    EXPECT_EQ(readRest(pak), "56");
    EXPECT_FALSE(pak.selectMember(name55 + "n"));
}

TEST_F(PakArchiveTest, HostileMemberBoundsNeverReadOutside)
{
    // Body "abcdef" at 12..17, then the directory up to the end of the file.
    std::string directory = pakEntry("beyond", 1000, 10) + pakEntry("long", 14, 1000) + pakEntry("negative", -5, 3) +
                            pakEntry("negativelength", 12, -4) + pakEntry("overflow", 0x7FFFFFF0, 0x7FFFFFFF);
    std::string bytes = pakHeader(18, static_cast<std::int32_t>(directory.size())) + "abcdef" + directory;
    PakArchive pak(write(bytes));
    char buffer[16];

    // Selecting succeeds although the data would start past the end of the file; the problem shows
    // as a read of 0 bytes.
    ASSERT_TRUE(pak.selectMember("beyond"));
    EXPECT_EQ(pak.readMember(buffer, 16), 0);
    ASSERT_TRUE(pak.selectMember("long"));
    // Reading stops at the end of the file, yet the member keeps its stated length, so seeking to
    // its end still gives 1000.
    EXPECT_EQ(readRest(pak), bytes.substr(14));
    EXPECT_EQ(pak.seekMember(0, 2), 1000);
    // A negative offset is refused when selecting, while a negative length, tested next, is taken
    // as an empty member.
    EXPECT_FALSE(pak.selectMember("negative"));
    ASSERT_TRUE(pak.selectMember("negativelength"));
    EXPECT_EQ(pak.memberSize(), 0);
    EXPECT_EQ(pak.readMember(buffer, 16), 0);
    EXPECT_EQ(pak.seekMember(0, 2), 0);
    EXPECT_EQ(pak.seekMember(1, 0), -1);
    // A member reaching past the largest 32-bit offset ends there.
    ASSERT_TRUE(pak.selectMember("overflow"));
    // 0x7FFFFFFF - 0x7FFFFFF0 leaves 15 bytes, so offset plus length cannot overflow.
    EXPECT_EQ(pak.memberSize(), 15);
    EXPECT_EQ(pak.seekMember(0, 2), 15);
    EXPECT_EQ(pak.readMember(buffer, 16), 0);
    EXPECT_EQ(pak.seekMember(16, 0), -1);
}

TEST_F(PakArchiveTest, ExtractCopiesMemberAndKeepsPosition)
{
    std::string big(10000, '\0');
    // The values step by 7 modulo 256, so neighbouring bytes differ and a lost or shifted block
    // would show in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    PakArchive pak(write(buildPak({{"empty.wav", ""}, {"sound/big.wav", big}})));

    ASSERT_TRUE(pak.selectMember("EMPTY.WAV"));
    pak.extractMember(dir.file("empty.wav"));
    EXPECT_EQ(readFile(dir.file("empty.wav")), "");

    ASSERT_TRUE(pak.selectMember("sound/big.wav"));
    char three[3];
    // Moves the position to 3 first: the extraction must still copy from the member's start and
    // then put the position back.
    ASSERT_EQ(pak.readMember(three, 3), 3);
    writeFile(dir.file("big.wav"), "old content that is replaced");
    pak.extractMember(dir.file("big.wav"));
    EXPECT_EQ(readFile(dir.file("big.wav")), big);
    EXPECT_EQ(pak.seekMember(0, 1), 3);
    EXPECT_EQ(pak.readMember(three, 3), 3);
    EXPECT_EQ(std::string(three, 3), big.substr(3, 3));
}

TEST_F(PakArchiveTest, ExtractFailures)
{
    // "short" claims 5000 bytes but the file ends after 4100.
    std::string data(4100, 'x');
    std::string directory = pakEntry("sound/short.wav", 12, 5000) + pakEntry("ok.wav", 12, 4);
    // The directory starts at 4112 and the file ends at 4240, while "sound/short.wav" would have
    // to reach 5012.
    PakArchive pak(write(pakHeader(12 + 4100, 128) + data + directory));

    ASSERT_TRUE(pak.selectMember("ok.wav"));
    std::string missingFolder = dir.file("none/ok.wav");
    try {
        pak.extractMember(missingFolder);
        FAIL() << "extracted into a missing folder";
    } catch (const ErrorText& e) {
        EXPECT_EQ(e.text(), "Can't create file '" + missingFolder + "'\nNo such file or directory");
    }
    EXPECT_FALSE(pathExists(dir.file("none")));

    // A folder in the target's place is left alone, and so is the folder it is in.
    std::string folder = dir.file("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    try {
        pak.extractMember(folder);
        FAIL() << "extracted over a folder";
    } catch (const ErrorText& e) {
        EXPECT_EQ(e.text(), "Can't create file '" + folder + "'\nIs a directory");
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // Data shorter than the member's length: no new file, and a sound that was
    // there before stays byte for byte.
    ASSERT_TRUE(pak.selectMember("sound/short.wav"));
    std::string fresh = dir.file("fresh.wav");
    std::string existing = dir.file("short.wav");
    // The length is given because the text contains NUL bytes, at which a plain C string would
    // end: 4 + 4 + 8 = 16.
    const std::string previous("RIFF\x04\0\0\0previous", 16);
    writeFile(existing, previous);
    // The same failure is tried with no file at the target and with one already there.
    for (const std::string& target : {fresh, existing}) {
        try {
            pak.extractMember(target);
            FAIL() << "extracted a member shorter than its length";
        } catch (const ErrorText& e) {
            EXPECT_EQ(e.text(), "Illegal or corrupted file 'sound/short.wav'");
        }
    }
    EXPECT_FALSE(pathExists(fresh));
    EXPECT_EQ(readFile(existing), previous);
    // Comparing the whole folder also catches a partly written file left behind under some other
    // name.
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"folder", "short.wav", "test.pak"}));
}

TEST_F(PakArchiveTest, ExtractReportsDiskFullAndKeepsAnEarlierFile)
{
    // Must be written before the limit is set: with 10000 bytes of data the archive itself is
    // larger than 5000.
    PakArchive pak(write(buildPak({{"big.wav", std::string(10000, 'b')}})));
    ASSERT_TRUE(pak.selectMember("big.wav"));
    std::string fresh = dir.file("fresh.wav");
    std::string existing = dir.file("existing.wav");
    writeFile(existing, "the earlier sound");
    for (const std::string& target : {fresh, existing}) {
        SCOPED_TRACE(target);
        // Stays empty if the extraction does not throw, which then fails the comparison below.
        std::string message;
        {
            // A file size limit stands in for a full disk.
            FileSizeLimit limit(5000);
            try {
                pak.extractMember(target);
            } catch (const ErrorText& e) {
                message = e.text();
            }
        }
        EXPECT_EQ(message, "Can't write file " + target + ". Disk full.\nFile too large");
    }
    EXPECT_FALSE(pathExists(fresh));
    EXPECT_EQ(readFile(existing), "the earlier sound");
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"existing.wav", "test.pak"}));
}
