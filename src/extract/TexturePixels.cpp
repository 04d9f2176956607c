/*
 * Fetches a wall texture from the archives and expands its palette indexes to RGB. textureRgb
 * builds on readArchiveTexture, hands exceptions to logItemFailure and reports them as false.
 */
#include "extract/TexturePixels.h"

#include "extract/ItemFailure.h"
#include "extract/ResourceLookup.h"
#include "input/PakArchive.h"
#include "input/PakMemberFile.h"
#include "input/WalTexture.h"
#include "job/ConversionJob.h"

#include <stdexcept>

namespace brushlight {

WalTexture readArchiveTexture(ConversionJob& job, std::string_view textureName)
{
    const std::string member = textureMember(textureName);
    PakArchive* archive = findResource(job, member);
    // The palette is tested here as well, so textureRgb can dereference job.palette without a test
    // of its own.
    if (!archive || !job.palette)
        throw std::logic_error("texture not in the archives");
    PakMemberFile file(*archive, member);
    return WalTexture(file, true);
}

bool textureRgb(ConversionJob& job, std::string_view textureName, RgbImage& out)
{
    try {
        const WalTexture texture = readArchiveTexture(job, textureName);
        const std::uint32_t width = texture.width(), height = texture.height();
        if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF)
            throw std::logic_error("texture without a usable size");
        const Palette& palette = *job.palette;
        const std::size_t count = std::size_t{width} * height;
        std::vector<std::uint8_t> rgb(count * 3);
        const std::uint8_t* pixels = texture.pixels.data();
        for (std::size_t i = 0; i < count; ++i) {
            // Each palette entry takes three bytes: index 2 reads bytes 6, 7 and 8.
            const std::size_t index = pixels[i] * std::size_t{3};
            rgb[i * 3] = palette[index];
            rgb[i * 3 + 1] = palette[index + 1];
            rgb[i * 3 + 2] = palette[index + 2];
        }
        // out is filled only after the whole conversion, so a failure leaves the caller's image as
        // it was.
        out.width = static_cast<std::int32_t>(width);
        out.height = static_cast<std::int32_t>(height);
        out.rgb = std::move(rgb);
        return true;
    } catch (...) {
        logItemFailure(job, "converting texture", textureName);
    }
    return false;
}

} // namespace brushlight
