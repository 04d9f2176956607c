#include "extract/TextureConverter.h"

#include "extract/TexturePixels.h"

#include "base/ErrorText.h"
#include "base/StagedFile.h"
#include "extract/ItemFailure.h"
#include "extract/ResourceLookup.h"
#include "input/PakArchive.h"
#include "input/PakMemberFile.h"
#include "input/WalTexture.h"
#include "job/ConversionJob.h"

#include <unistd.h>

#include <gif_lib.h>

#include <cstdint>
#include <stdexcept>

namespace brushlight {

namespace {

// The largest side a GIF screen can describe (its sizes are 16-bit).
constexpr std::uint32_t kGifMaxSide = 0xFFFF;

// The GIF file being written and its colour map. It is written beside the
// target and put in place by finish, so no failure leaves a partial GIF behind
// or touches a file that was already there.
class GifOutput {
public:
    explicit GifOutput(const std::string& path) : output_(path)
    {
        int error = 0;
        const int fd = output_.writerDescriptor();
        if (fd >= 0) {
            // The library closes what it is given; the staged file keeps its own.
            file_ = EGifOpenFileHandle(fd, &error);
            if (!file_)
                ::close(fd);
        }
        if (!file_)
            throwSystemError(output_.error(), "Can't create file '%s'.", path.c_str());
        EGifSetGifVersion(file_, true);
    }

    ~GifOutput()
    {
        if (colours_)
            GifFreeMapObject(colours_);
        if (file_) {
            int error = 0;
            EGifCloseFile(file_, &error);
        }
    }

    GifOutput(const GifOutput&) = delete;
    GifOutput& operator=(const GifOutput&) = delete;

    void putColours(const Palette& palette)
    {
        colours_ = GifMakeMapObject(256, nullptr);
        if (!colours_)
            throw std::bad_alloc();
        for (int i = 0; i < 256; ++i) {
            colours_->Colors[i].Red = palette[i * 3];
            colours_->Colors[i].Green = palette[i * 3 + 1];
            colours_->Colors[i].Blue = palette[i * 3 + 2];
        }
    }

    void putImage(const WalTexture& texture)
    {
        const std::uint32_t width = texture.width();
        const std::uint32_t height = texture.height();
        if (width > kGifMaxSide || height > kGifMaxSide
            || EGifPutScreenDesc(file_, int(width), int(height), 8, 0, colours_) != GIF_OK
            || EGifPutImageDesc(file_, 0, 0, int(width), int(height), false, nullptr) != GIF_OK)
            throwError("Error creating GIF file '%s'.", output_.target().c_str());
        // The reader holds width * height pixels, rows top to bottom. An image
        // without pixels writes no rows: the encoder reads a pixel of every
        // row it is given, even an empty one.
        if (width == 0)
            return;
        GifPixelType* row = const_cast<GifPixelType*>(texture.pixels.data());
        for (std::uint32_t r = 0; r < height; ++r, row += width)
            if (EGifPutLine(file_, row, int(width)) != GIF_OK)
                throwError("Error writing GIF file '%s'.", output_.target().c_str());
    }

    // Writes the trailer, closes the file and puts it in place.
    void finish()
    {
        int error = 0;
        GifFileType* file = file_;
        file_ = nullptr; // closed (and freed) by the library even when it fails
        if (EGifCloseFile(file, &error) != GIF_OK)
            throwError("Error writing GIF file '%s'.", output_.target().c_str());
        if (!output_.commit())
            throwSystemError(output_.error(), "Can't create file '%s'.", output_.target().c_str());
    }

private:
    StagedFile output_;
    GifFileType* file_ = nullptr;
    ColorMapObject* colours_ = nullptr;
};

} // namespace

bool convertTexture(ConversionJob& job, std::string_view textureName, const std::string& outputPath)
{
    try {
        // The texture is read whole before the GIF is created, so a broken
        // texture leaves an existing file alone.
        const WalTexture texture = readArchiveTexture(job, textureName);

        GifOutput gif(outputPath);
        gif.putColours(*job.palette);
        gif.putImage(texture);
        gif.finish();
        return true;
    } catch (...) {
        logItemFailure(job, "converting texture", textureName);
    }
    return false;
}

} // namespace brushlight
