#include "vrml/OutputStream.h"
#include "base/ErrorText.h"
#include "support/ExternalTools.h"
#include "support/FileSizeLimit.h"
#include "support/FolderEntries.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <string>

#include <zlib.h>

using namespace brushlight;
using brushlight::test::TempDir;
using brushlight::test::ToolRun;
using brushlight::test::gzipAccepts;
using brushlight::test::runTool;
using brushlight::test::folderEntries;
using brushlight::test::pathExists;
using brushlight::test::readFile;
using brushlight::test::writeFile;

namespace {

// Text that deflates to several out buffers: lines of numbers that vary
// enough not to collapse into a few bytes.
std::string sampleText(std::size_t size)
{
    std::string text;
    unsigned value = 12345;
    while (text.size() < size) {
        value = value * 1103515245u + 12345u;
        text += std::to_string(value % 100000) + ' ' + std::to_string(value >> 20) + ",\n";
    }
    text.resize(size);
    return text;
}

void writeAndFinish(const std::string& path, bool compress, const std::string& text, std::uint32_t* fileSize = nullptr,
                    std::uint32_t* byteCount = nullptr)
{
    OutputStream out(path, compress);
    for (char c : text)
        out.put(c);
    out.finish();
    if (fileSize)
        *fileSize = out.fileSize();
    if (byteCount)
        *byteCount = out.byteCount();
}

std::uint32_t littleEndian32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The text gzip itself unpacks from the file at path, after it has tested the file.
std::string gunzipWithTool(const std::string& path)
{
    EXPECT_TRUE(gzipAccepts(path));
    const ToolRun run = runTool({"gzip", "-dc", "--", path});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

const std::string kGzipHeader("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x0B", 10);

} // namespace

// The member's body as zlib reads it: one raw deflate stream that ends just
// before the trailer (no second member, no bytes after the final block).
std::string inflateMember(const std::string& bytes)
{
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data())) + 10;
    z.avail_in = static_cast<uInt>(bytes.size() - 18);
    int status = Z_OK;
    while (status == Z_OK) {
        char buffer[65536];
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    EXPECT_EQ(status, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u);
    inflateEnd(&z);
    return out;
}

// Up to a few megabytes, deflated whole or (large texts, on a machine with
// more than one thread) in pieces joined into one stream.
TEST(OutputStream, CompressedOutputIsOneGzipMemberOfTheText)
{
    for (std::size_t size : {std::size_t{1}, std::size_t{4096}, std::size_t{150000}, std::size_t{2 * 96 * 1024},
                             std::size_t{2 * 96 * 1024 + 7}, std::size_t{3000000}}) {
        SCOPED_TRACE(size);
        TempDir dir;
        std::string path = dir.file("world.wrl");
        std::string text = sampleText(size);
        std::uint32_t fileSize = 0, byteCount = 0;
        writeAndFinish(path, true, text, &fileSize, &byteCount);

        std::string bytes = readFile(path);
        ASSERT_GE(bytes.size(), 18u);
        EXPECT_EQ(bytes.substr(0, 10), kGzipHeader);
        auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
        EXPECT_EQ(littleEndian32(bytes, bytes.size() - 8), crc);
        EXPECT_EQ(littleEndian32(bytes, bytes.size() - 4), text.size());
        EXPECT_EQ(byteCount, text.size());
        EXPECT_EQ(fileSize, bytes.size());
        EXPECT_EQ(gunzipWithTool(path), text);
        EXPECT_EQ(inflateMember(bytes), text);
    }
}

TEST(OutputStream, EmptyCompressedStreamIsAValidGzipOfNothing)
{
    TempDir dir;
    std::string path = dir.file("empty.wrl");
    std::uint32_t fileSize = 0, byteCount = 0;
    writeAndFinish(path, true, "", &fileSize, &byteCount);

    std::string bytes = readFile(path);
    EXPECT_EQ(bytes.substr(0, 10), kGzipHeader);
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string(8, '\0'));
    EXPECT_EQ(byteCount, 0u);
    EXPECT_EQ(fileSize, bytes.size());
    EXPECT_EQ(gunzipWithTool(path), "");
}

// Quotes, a dollar sign and spaces in the path reach neither a shell nor gzip's options.
TEST(OutputStream, CompressedFileWithQuotesInItsPathIsReadBack)
{
    TempDir dir;
    const std::string path = dir.file("it's a \"world\" $HOME; `x`.wrl");
    writeAndFinish(path, true, "#VRML V2.0 utf8\n");
    EXPECT_EQ(gunzipWithTool(path), "#VRML V2.0 utf8\n");
}

TEST(OutputStream, PlainOutputIsTheTextAndItsSize)
{
    TempDir dir;
    std::string path = dir.file("world.wrl");
    std::string text = sampleText(10000);
    std::uint32_t fileSize = 0, byteCount = 0;
    writeAndFinish(path, false, text, &fileSize, &byteCount);
    EXPECT_EQ(readFile(path), text);
    EXPECT_EQ(byteCount, text.size());
    EXPECT_EQ(fileSize, byteCount);
    EXPECT_EQ(folderEntries(dir.path()).size(), 1u);
}

TEST(OutputStream, FinishReplacesAnEarlierFile)
{
    TempDir dir;
    std::string path = dir.file("world.wrl");
    writeFile(path, "the old world");
    writeAndFinish(path, false, "new");
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(folderEntries(dir.path()).size(), 1u);
}

TEST(OutputStream, NameAtTheLengthLimitIsWritten)
{
    TempDir dir;
    std::string path = dir.file(std::string(251, 'w') + ".wrl"); // 255 characters, no room for a suffix
    writeAndFinish(path, false, "world");
    EXPECT_EQ(readFile(path), "world");
    EXPECT_EQ(folderEntries(dir.path()).size(), 1u);
}

// Also when the file was completed (all written, deflated) but not put in
// place, as when a run is cancelled while its world is being deflated.
TEST(OutputStream, StreamDestroyedWithoutFinishLeavesNoFileAndKeepsAnEarlierOne)
{
    for (bool compress : {false, true}) {
        for (bool completed : {false, true}) {
            SCOPED_TRACE(std::to_string(compress) + " completed " + std::to_string(completed));
            TempDir dir;
            std::string fresh = dir.file("fresh.wrl");
            std::string existing = dir.file("existing.wrl");
            writeFile(existing, "the old world");
            for (const std::string& path : {fresh, existing}) {
                OutputStream out(path, compress);
                for (char c : sampleText(20000)) // past the first buffers
                    out.put(c);
                out.flush();
                if (completed)
                    out.complete();
            }
            EXPECT_FALSE(pathExists(fresh));
            EXPECT_EQ(readFile(existing), "the old world");
            EXPECT_EQ(folderEntries(dir.path()).size(), 1u);
        }
    }
}

TEST(OutputStream, FolderThatDoesNotExistCannotTakeTheFile)
{
    TempDir dir;
    std::string path = dir.file("missing/world.wrl");
    for (bool compress : {false, true}) {
        try {
            OutputStream out(path, compress);
            FAIL() << "created " << path;
        } catch (const ErrorText& e) {
            EXPECT_EQ(e.text(), "Can't create file " + path + "\nNo such file or directory");
        }
    }
    EXPECT_FALSE(pathExists(dir.file("missing")));
}

// A file size limit makes the disk refuse writes, as a full disk does.
TEST(OutputStream, RefusedWriteIsReportedAndKeepsAnEarlierFile)
{
    struct Case {
        bool compress;
        const char* message;
    };
    TempDir dir;
    std::string path = dir.file("world.wrl");
    writeFile(path, "the old world");
    // Both name the file, and the system's reason follows on a second line.
    const std::string expected = "Error writing file " + path + ". Disk full.\nFile too large";
    for (Case c : {Case{false, expected.c_str()}, Case{true, expected.c_str()}}) {
        SCOPED_TRACE(c.compress);
        std::string message;
        try {
            brushlight::test::FileSizeLimit limit(6000);
            OutputStream out(path, c.compress);
            for (char ch : sampleText(200000))
                out.put(ch);
            out.finish();
        } catch (const ErrorText& e) {
            message = e.text();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(readFile(path), "the old world");
        EXPECT_EQ(folderEntries(dir.path()).size(), 1u);
    }
}
