#include "extract/SkyConverter.h"

#include "base/ErrorText.h"
#include "base/StagedFile.h"
#include "extract/ItemFailure.h"
#include "input/PakArchive.h"
#include "input/PakMemberFile.h"
#include "input/TgaImage.h"
#include "job/ConversionJob.h"

#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace brushlight {

namespace {

// The library's fatal errors jump back to compress() instead of ending the
// program; its warnings and messages are dropped.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void ignoreMessage(j_common_ptr) {}

// Compresses the image into out with the library defaults, rows top first.
// Returns false when the library raised a fatal error (such as a full disk).
// No object with a destructor lives between the jump's two ends.
bool compress(std::FILE* out, const TgaImage& image, std::uint8_t* swapRow)
{
    jpeg_compress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOnError;
    errors.manager.output_message = ignoreMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = 3;
    // The TGA keeps blue, green, red per pixel.
#ifdef JCS_EXTENSIONS
    info.in_color_space = JCS_EXT_BGR;
#else
    info.in_color_space = JCS_RGB;
#endif
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);

    // The TGA's rows are stored bottom row first.
    const std::size_t stride = static_cast<std::size_t>(image.width()) * 3;
    const std::uint8_t* pixels = image.pixels.data();
    while (info.next_scanline < info.image_height) {
        const std::uint8_t* source = pixels + (info.image_height - 1 - info.next_scanline) * stride;
        JSAMPROW row = const_cast<JSAMPROW>(source);
        if (swapRow) {
            for (std::size_t i = 0; i < stride; i += 3) {
                swapRow[i] = source[i + 2];
                swapRow[i + 1] = source[i + 1];
                swapRow[i + 2] = source[i];
            }
            row = swapRow;
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// The JPEG file being written. It is written beside the target and put in
// place by finish, so no failure leaves a partial JPEG behind or touches a file
// that was already there.
class JpegOutput {
public:
    explicit JpegOutput(const std::string& path) : output_(path)
    {
        const int fd = output_.writerDescriptor();
        if (fd >= 0) {
            // fclose closes what fdopen is given; the staged file keeps its own.
            file_ = ::fdopen(fd, "wb");
            if (!file_)
                ::close(fd);
        }
        if (!file_)
            throwSystemError(output_.error(), "Can't create file '%s'.", path.c_str());
    }
    ~JpegOutput()
    {
        if (file_)
            std::fclose(file_);
    }
    JpegOutput(const JpegOutput&) = delete;
    JpegOutput& operator=(const JpegOutput&) = delete;

    std::FILE* file() const noexcept { return file_; }

    // Flushes and closes the file and puts it in place.
    void finish()
    {
        const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
        std::FILE* file = file_;
        file_ = nullptr;
        if (std::fclose(file) != 0 || !flushed)
            throwError("Error writing JPG file.");
        if (!output_.commit())
            throwSystemError(output_.error(), "Can't create file '%s'.", output_.target().c_str());
    }

private:
    StagedFile output_;
    std::FILE* file_ = nullptr;
};

} // namespace

bool convertSky(ConversionJob& job, PakArchive& archive, const std::string& memberName, const std::string& outputPath)
{
    try {
        // The face is read whole before the JPEG is created, so a broken face
        // leaves an existing file alone.
        PakMemberFile file(archive, memberName);
        const TgaImage image(file);

        std::vector<std::uint8_t> swapRow;
#ifndef JCS_EXTENSIONS
        swapRow.resize(static_cast<std::size_t>(image.width()) * 3);
#endif
        JpegOutput jpeg(outputPath);
        if (!compress(jpeg.file(), image, swapRow.empty() ? nullptr : swapRow.data()))
            throwError("Error writing JPG file.");
        jpeg.finish();
        return true;
    } catch (...) {
        logItemFailure(job, "converting background", memberName);
    }
    return false;
}

} // namespace brushlight
