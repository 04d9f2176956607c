#pragma once
// Shared pieces of the extraction tests: a job that writes into a temporary
// output folder and takes its resources from a primary PACK file written by
// the test, the log (or its last entry) as "<type letter><text>" strings, a
// JPEG decoder, and the real assets beside the project.

#include "job/ConversionJob.h"
#include "support/PakBuilder.h"
#include "support/SharedFolder.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace brushlight::test {

// The log entries, each as its type letter followed by its text.
inline std::vector<std::string> logLines(const ConversionJob& job)
{
    std::vector<std::string> lines;
    for (const LogEntry& entry : job.log.entries())
        lines.push_back(std::string(1, entry.type) + entry.text);
    return lines;
}

// The last log entry as logLines gives it, or empty when the log is empty.
inline std::string lastEntry(const ConversionJob& job)
{
    const std::vector<std::string> lines = logLines(job);
    return lines.empty() ? std::string() : lines.back();
}

// The folder of the real assets (a sky under env, sounds under sound), or empty when absent.
inline std::filesystem::path sharedAssets()
{
    const std::filesystem::path dir = sharedFolder(BRUSHLIGHT_SHARED_DIR) / "assets";
    return std::filesystem::is_directory(dir) ? dir : std::filesystem::path();
}

// A decoded image: 3 bytes per pixel, red, green, blue, rows top first.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    const unsigned char* at(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * 3]; }
};

// Decodes a JPEG file with libjpeg; an unreadable file gives an empty image.
inline RgbImage decodeJpeg(const std::string& path)
{
    struct Errors {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };
    RgbImage image;
    if (!pathExists(path))
        return image;
    const std::string bytes = readFile(path);
    jpeg_decompress_struct info;
    Errors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Errors*>(c->err)->jump, 1); };
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return RgbImage();
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = int(info.output_width);
    image.height = int(info.output_height);
    image.pixels.resize(std::size_t(image.width) * image.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &image.pixels[std::size_t(info.output_scanline) * image.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

// A job that writes beside <temp>/out/world.wrl (the folder exists) and reads
// its resources from the primary PACK file <temp>/pak0.pak.
class ExtractTest : public ::testing::Test {
protected:
    ExtractTest()
    {
        std::filesystem::create_directory(dir.file("out"));
        job.outputFileName = out("world.wrl");
        job.primaryPackName = dir.file("pak0.pak");
        job.loadedGamma = job.gamma;
    }

    void primaryPack(const std::vector<PakMember>& members) { writeFile(job.primaryPackName, buildPak(members)); }
    std::string out(const std::string& name) const { return dir.file("out/" + name); }

    TempDir dir;
    ConversionJob job;
};

} // namespace brushlight::test
