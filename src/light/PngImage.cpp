#include "light/PngImage.h"

#include "base/ErrorText.h"
#include "base/StagedFile.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace brushlight {

namespace {

struct MemoryWrite {
    std::vector<std::uint8_t>* out;
};

void writeToMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* target = static_cast<MemoryWrite*>(png_get_io_ptr(png));
    target->out->insert(target->out->end(), data, data + length);
}

void flushNothing(png_structp) {}

struct MemoryRead {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

void readFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* source = static_cast<MemoryRead*>(png_get_io_ptr(png));
    if (length > source->size - source->at)
        png_error(png, "truncated");
    std::memcpy(data, source->data + source->at, length);
    source->at += length;
}

void quietWarning(png_structp, png_const_charp) {}

// The libpng calls, with nothing in this frame that a longjmp would skip
// destroying: rows points into storage owned by the caller.
bool encodeRows(MemoryWrite* target, png_bytep* rows, std::int32_t width, std::int32_t height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, target, writeToMemory, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Fast over small: lightmaps are a few hundred kilobytes at most.
    png_set_compression_level(png, 2);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool decodeRows(MemoryRead* source, std::int32_t* width, std::int32_t* height, std::vector<std::uint8_t>* rgb)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, source, readFromMemory);
    png_set_user_limits(png, 16384, 16384);
    png_read_png(png, info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_EXPAND
                 | PNG_TRANSFORM_GRAY_TO_RGB | PNG_TRANSFORM_STRIP_ALPHA, nullptr);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    png_bytepp rows = png_get_rows(png, info);
    const bool rgbRows = png_get_channels(png, info) == 3 && png_get_bit_depth(png, info) == 8;
    if (rgbRows) {
        rgb->resize(static_cast<std::size_t>(w) * h * 3);
        for (png_uint_32 y = 0; y < h; ++y)
            std::memcpy(rgb->data() + static_cast<std::size_t>(y) * w * 3, rows[y], static_cast<std::size_t>(w) * 3);
        *width = static_cast<std::int32_t>(w);
        *height = static_cast<std::int32_t>(h);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return rgbRows;
}

} // namespace

std::vector<std::uint8_t> encodePng(const std::uint8_t* rgb, std::int32_t width, std::int32_t height)
{
    std::vector<std::uint8_t> out;
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(rgb + static_cast<std::size_t>(y) * width * 3);
    MemoryWrite target{&out};
    if (width <= 0 || height <= 0 || !encodeRows(&target, rows.data(), width, height))
        throwError("Can't encode PNG image");
    return out;
}

bool decodePng(const std::vector<std::uint8_t>& file, std::int32_t& width, std::int32_t& height,
               std::vector<std::uint8_t>& rgb)
{
    MemoryRead source{file.data(), file.size(), 0};
    std::vector<std::uint8_t> pixels;
    std::int32_t w = 0, h = 0;
    if (!decodeRows(&source, &w, &h, &pixels))
        return false;
    width = w;
    height = h;
    rgb = std::move(pixels);
    return true;
}

void writePngFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    StagedFile out(path);
    if (!out.created() || !writeAll(out.descriptor(), bytes.data(), bytes.size()) || !out.sync() || !out.commit())
        throwError("Can't create file '%s'", path.c_str());
}

} // namespace brushlight
