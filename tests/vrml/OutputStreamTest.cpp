#include "vrml/OutputStream.h"
#include "base/ErrorText.h"
#include "vrml/GzipCompressor.h"
#include "base/DeflatePieces.h"
#include "base/Processors.h"
#include "support/ExternalTools.h"
#include "support/FileSizeLimit.h"
#include "support/FolderEntries.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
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

// The sample text of `size` bytes written to world.wrl in dir, plain or
// compressed, with the stream's file size and byte count after finish.
struct SampleWorld {
    std::string path;
    std::string text;
    std::uint32_t fileSize = 0;
    std::uint32_t byteCount = 0;
};
SampleWorld writeSample(const TempDir& dir, bool compress, std::size_t size)
{
    SampleWorld world{dir.file("world.wrl"), sampleText(size)};
    writeAndFinish(world.path, compress, world.text, &world.fileSize, &world.byteCount);
    return world;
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

// Up to a few megabytes, deflated whole or (on a machine with more than one
// processor) in pieces joined into one stream.
TEST(OutputStream, CompressedOutputIsOneGzipMemberOfTheText)
{
    constexpr std::size_t piece = GzipCompressor::kPieceSize;
    for (std::size_t size : {std::size_t{1}, std::size_t{4096}, piece, piece + 1, std::size_t{150000},
                             std::size_t{3000000}}) {
        SCOPED_TRACE(size);
        TempDir dir;
        const auto [path, text, fileSize, byteCount] = writeSample(dir, true, size);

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
    // Within one buffer, exactly one, and over several (the last one part full).
    for (const std::size_t size : {std::size_t{10000}, OutputStream::kPlainBufferSize,
                                   3 * OutputStream::kPlainBufferSize + 123}) {
        SCOPED_TRACE(size);
        TempDir dir;
        const auto [path, text, fileSize, byteCount] = writeSample(dir, false, size);
        EXPECT_EQ(readFile(path), text);
        EXPECT_EQ(byteCount, text.size());
        EXPECT_EQ(fileSize, byteCount);
        EXPECT_EQ(folderEntries(dir.path()).size(), 1u);
    }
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

namespace {

// The gzip file a compressor with the given threads makes of text, handed to
// it in slices of the given length (the last one shorter).
std::string compressedWith(const std::string& path, unsigned threads, const std::string& text, std::size_t slice,
                           std::uint32_t& written)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    {
        GzipCompressor compressor(path, threads);
        for (std::size_t at = 0; at < text.size(); at += slice)
            compressor.compress(reinterpret_cast<const unsigned char*>(text.data()) + at,
                                std::min(slice, text.size() - at));
        compressor.finishCompress(fd);
        written = compressor.written();
    }
    ::close(fd);
    return readFile(path);
}

// Text of the world's kind, and noise that deflate can only store.
std::string noise(std::size_t size)
{
    std::mt19937 random(99);
    std::string text(size, '\0');
    for (char& c : text)
        c = static_cast<char>(random());
    return text;
}

} // namespace

// Kept whole (no threads) or cut into pieces at every length around a cut
// and over many pieces, with one thread or several, handed over in slices
// that do and do not divide a piece: always one gzip member that gzip and
// zlib read back as the text, with its CRC-32 and length, and as long as
// the compressor says.
TEST(GzipCompressor, WholeOrInPiecesTheFileIsOneMemberOfTheText)
{
    constexpr std::size_t piece = GzipCompressor::kPieceSize;
    const std::vector<std::string> texts{"",
                                         sampleText(piece - 1),
                                         sampleText(piece),
                                         sampleText(piece + 1),
                                         sampleText(2 * piece - 1),
                                         sampleText(2 * piece),
                                         sampleText(2 * piece + 1),
                                         sampleText(5 * piece + 4321),
                                         noise(2 * piece + 17),
                                         sampleText(piece) + noise(piece / 2) + sampleText(piece)};
    TempDir dir;
    const std::string path = dir.file("world.wrz");
    for (std::size_t t = 0; t < texts.size(); ++t)
        for (const unsigned threads : {0u, 1u, 3u})
            for (const std::size_t slice : {std::size_t{4096}, std::size_t{1000}, std::size_t{1} << 30}) {
                const std::string& text = texts[t];
                SCOPED_TRACE("text " + std::to_string(t) + ", " + std::to_string(threads) + " threads, slices of "
                             + std::to_string(slice));
                std::uint32_t written = 0;
                const std::string bytes = compressedWith(path, threads, text, slice, written);
                ASSERT_GE(bytes.size(), 18u);
                EXPECT_EQ(bytes.substr(0, 10), kGzipHeader);
                const auto crc =
                    static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
                EXPECT_EQ(littleEndian32(bytes, bytes.size() - 8), crc);
                EXPECT_EQ(littleEndian32(bytes, bytes.size() - 4), text.size());
                EXPECT_EQ(written, bytes.size());
                EXPECT_EQ(inflateMember(bytes), text);
                EXPECT_EQ(gunzipWithTool(path), text);
            }
}

// The pieces are cut at the same places however many threads deflate them,
// so the file is the same; a text shorter than a piece is deflated at once,
// as a text kept whole is.
TEST(GzipCompressor, FileDoesNotDependOnTheThreads)
{
    TempDir dir;
    const std::string path = dir.file("world.wrz");
    const std::string text = sampleText(7 * GzipCompressor::kPieceSize + 99);
    std::uint32_t written = 0;
    const std::string one = compressedWith(path, 1, text, 4096, written);
    for (const unsigned threads : {2u, 4u, 8u, 15u})
        EXPECT_EQ(compressedWith(path, threads, text, threads == 15 ? 777 : 4096, written), one) << threads;
    EXPECT_NE(compressedWith(path, 0, text, 4096, written), one); // whole: one stream, other blocks

    const std::string shortText = sampleText(GzipCompressor::kPieceSize - 5);
    EXPECT_EQ(compressedWith(path, 0, shortText, 4096, written), compressedWith(path, 3, shortText, 4096, written));
}

// The processor time, in clock ticks, that the process's threads other than
// this one have used so far.
long otherThreadsTicks()
{
    long ticks = 0;
    const std::string self = std::to_string(::gettid());
    for (const std::string& thread : folderEntries("/proc/self/task")) {
        if (thread == self)
            continue;
        const std::string stat = readFile("/proc/self/task/" + thread + "/stat");
        // After the name in parentheses: the state is field 3, user and system time 14 and 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long user = 0, system = 0;
        for (int i = 3; i < 14 && fields >> field; ++i) {
        }
        fields >> user >> system;
        ticks += user + system;
    }
    return ticks;
}

// While every processor has a deflating thread (a batch that writes a world
// on each), a compressor allowed threads leaves them all to the others: the
// writing thread deflates every piece, into the same file.
TEST(GzipCompressor, BusyProcessorsGetNoCompressorThreads)
{
    TempDir dir;
    // Some hundred milliseconds of deflating, against ticks of ten.
    const std::string text = sampleText(160 * GzipCompressor::kPieceSize + 1234);
    const auto compressed = [&] {
        std::uint32_t written = 0;
        return compressedWith(dir.file("world.wrz"), 4, text, 65536, written);
    };
    const std::string expected = compressed();
    std::vector<std::unique_ptr<DeflatingThread>> batch;
    for (unsigned i = 0; i < usableProcessors(); ++i)
        batch.push_back(std::make_unique<DeflatingThread>());
    const std::size_t threads = folderEntries("/proc/self/task").size();
    const long othersBefore = otherThreadsTicks();
    EXPECT_EQ(compressed(), expected);
    EXPECT_LE(otherThreadsTicks() - othersBefore, 2);
    EXPECT_EQ(folderEntries("/proc/self/task").size(), threads);
    EXPECT_EQ(gunzipWithTool(dir.file("world.wrz")), text);
}

// A compressor whose text is no longer whole (more than 2 GiB asked for) or
// that has ended its member takes no more text and writes no second member:
// each step after that fails and the file keeps what it had.
TEST(GzipCompressor, FailedOrFinishedCompressorWritesNothingMore)
{
    TempDir dir;
    const std::string path = dir.file("world.wrz");
    const std::string text = sampleText(3 * GzipCompressor::kPieceSize);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const auto message = [](auto&& step) {
        try {
            step();
        } catch (const ErrorText& e) {
            return e.text();
        }
        return std::string("no error");
    };
    for (const unsigned threads : {0u, 2u}) {
        SCOPED_TRACE(threads);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        {
            GzipCompressor failed(path, threads);
            failed.compress(bytes, text.size());
            // The length alone is refused, before a byte is read.
            EXPECT_EQ(message([&] { failed.compress(bytes, std::size_t{1} << 31); }), "Out of memory");
            EXPECT_EQ(message([&] { failed.compress(bytes, 10); }), "Error compressing output file.");
            EXPECT_EQ(message([&] { failed.finishCompress(fd); }), "Error compressing output file.");
        }
        {
            GzipCompressor finished(path, threads);
            finished.compress(bytes, text.size());
            finished.finishCompress(fd);
            EXPECT_EQ(message([&] { finished.finishCompress(fd); }), "Error compressing output file.");
            EXPECT_EQ(message([&] { finished.compress(bytes, 10); }), "Error compressing output file.");
        }
        ::close(fd);
        EXPECT_EQ(gunzipWithTool(path), text);
    }
}
