/*
 * Reads a texture header straight into its struct and, on request, the full-size pixels at the
 * offset it names, once they are known to fit in the file.
 */
#include "input/WalTexture.h"

#include "base/ErrorText.h"
#include "input/InputFile.h"

#include <cstring>

namespace brushlight {

namespace {

// strnlen stops at 32, so a name that fills the field without a NUL is not read past its end.
std::string fieldText(const char (&field)[32]) { return std::string(field, strnlen(field, sizeof field)); }

} // namespace

WalTexture::WalTexture(InputFile& file, bool withPixels)
{
    const char* fileName = file.name().c_str();
    if (file.read(&header, sizeof header) != static_cast<std::int32_t>(sizeof header))
        throwError("Can't open texture file '%s'", fileName);
    if (!withPixels)
        return;

    // The header's size and offset are checked against the file before
    // anything is allocated: a hostile header may claim gigabytes.
    const std::uint64_t count = std::uint64_t{header.width} * header.height;
    const std::uint64_t offset = header.offsets[0];
    const std::int32_t fileSize = file.size();
    // The sum cannot wrap: the largest product plus the largest offset stays below 2^64. Once it
    // passes, offset and count are at most INT32_MAX, so the casts keep their values.
    if (fileSize < 0 || offset + count > static_cast<std::uint64_t>(fileSize)
        || file.seek(static_cast<std::int32_t>(offset), 0) < 0)
        throwError("Illegal or corrupted texture file '%s'", fileName);
    const auto n = static_cast<std::int32_t>(count);
    pixels.resize(n);
    if (n > 0 && file.read(pixels.data(), n) != n)
        throwError("Illegal or corrupted texture file '%s'", fileName);
}

std::string WalTexture::name() const { return fieldText(header.name); }

std::string WalTexture::animName() const { return fieldText(header.animName); }

} // namespace brushlight
