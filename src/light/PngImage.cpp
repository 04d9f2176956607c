#include "light/PngImage.h"

#include "base/DeflatePieces.h"
#include "base/ErrorText.h"
#include "base/StagedFile.h"
#include "job/SideThreads.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace brushlight {

namespace {

// The widest and tallest image encoded: a lightmap page is at most 2048
// samples a side, a wall texture far less.
constexpr std::int32_t kMaxSide = 16384;
// libdeflate's fastest level: of levels 1 to 6 with the filters None and Sub
// on the shared maps' pages, Sub at level 1 is the fastest but for None at
// level 1, whose files are a quarter larger, and its files are smaller than
// those libpng wrote at level 2 with Sub in nearly half the time.
constexpr int kDeflateLevel = 1;
// The filtered rows are deflated in bands of whole rows, each at least this
// long (the last one perhaps shorter), apart from one another (see
// DeflatePieces): long enough that each band's fresh window and code tables
// cost little size.
constexpr std::size_t kBandBytes = 64 * 1024;
// The zlib stream's header: deflate with a 32 KiB window, the fastest level
// (as libdeflate writes it for level 1), its check bits making it a multiple of 31.
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};

void putBigEndian32(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

// A chunk of dataLength bytes whose data already stands after its 8 header
// bytes at out[at]: writes the length and type before it and the CRC (over
// type and data) after it; returns the place after the chunk.
std::size_t closeChunk(std::vector<std::uint8_t>& out, std::size_t at, const char (&type)[5], std::size_t dataLength)
{
    putBigEndian32(out.data() + at, static_cast<std::uint32_t>(dataLength));
    std::memcpy(out.data() + at + 4, type, 4);
    const std::uint32_t crc = libdeflate_crc32(0, out.data() + at + 4, dataLength + 4);
    putBigEndian32(out.data() + at + 8 + dataLength, crc);
    return at + 12 + dataLength;
}

// Rows firstRow to endRow as PNG's filter stage gives them to the
// compressor: each row a filter byte, Sub (1), and each byte less the byte of
// the sample before it. Sixteen bytes at a time through copies of their own,
// so that the compiler subtracts them as one vector (the rows and the image
// never overlap).
void subFilterRows(const std::uint8_t* rgb, std::size_t width, std::size_t firstRow, std::size_t endRow,
                   std::uint8_t* rows)
{
    constexpr std::size_t kChunk = 16;
    const std::size_t stride = width * 3;
    for (std::size_t y = firstRow; y < endRow; ++y) {
        const std::uint8_t* in = rgb + y * stride;
        std::uint8_t* row = rows + y * (stride + 1);
        row[0] = 1;
        std::memcpy(row + 1, in, std::min<std::size_t>(3, stride));
        std::size_t x = 3;
        for (; x + kChunk <= stride; x += kChunk) {
            std::uint8_t now[kChunk], before[kChunk];
            std::memcpy(now, in + x, kChunk);
            std::memcpy(before, in + x - 3, kChunk);
            for (std::size_t k = 0; k < kChunk; ++k)
                now[k] = static_cast<std::uint8_t>(now[k] - before[k]);
            std::memcpy(row + 1 + x, now, kChunk);
        }
        for (; x < stride; ++x)
            row[1 + x] = static_cast<std::uint8_t>(in[x] - in[x - 3]);
    }
}

// The image's filtered rows cut into bands (see kBandBytes), filtered and
// deflated by whichever thread takes each next, each with a compressor of
// its own (kept by the process for the next image, ReusedCompressor): the
// bands and their bytes are the same however many take part.
class BandDeflate {
public:
    BandDeflate(const std::uint8_t* rgb, std::size_t width, std::size_t height, std::uint8_t* rows)
        : rgb_(rgb), width_(width), height_(height), rows_(rows), rowBytes_(width * 3 + 1),
          bandRows_(std::max<std::size_t>(1, (kBandBytes + rowBytes_ - 1) / rowBytes_)),
          bands_((height + bandRows_ - 1) / bandRows_), states_(bands_.size(), DeflatedPiece::State::failed)
    {
    }

    std::size_t bands() const noexcept { return bands_.size(); }

    // Takes bands until none is left (none without a compressor).
    void work() noexcept
    {
        const ReusedCompressor own(kDeflateLevel);
        libdeflate_compressor* const compressor = own.get();
        if (!compressor)
            return; // the bands go to the other threads; left over, they fail the image
        for (std::size_t b; (b = next_.fetch_add(1)) < bands_.size();) {
            const std::size_t first = b * bandRows_, end = std::min(height_, first + bandRows_);
            std::uint8_t* band = rows_ + first * rowBytes_;
            subFilterRows(rgb_, width_, first, end, rows_);
            states_[b] = deflatePiece(compressor, band, (end - first) * rowBytes_, b + 1 == bands_.size(), bands_[b]);
        }
    }

    // After every thread's work: the bands' bytes, in order, or nothing when one failed.
    const std::vector<DeflatedPiece>* deflated() const noexcept
    {
        for (const DeflatedPiece::State state : states_)
            if (state != DeflatedPiece::State::done)
                return nullptr;
        return &bands_;
    }

private:
    const std::uint8_t* rgb_;
    std::size_t width_, height_;
    std::uint8_t* rows_;
    std::size_t rowBytes_, bandRows_;
    std::vector<DeflatedPiece> bands_;
    std::vector<DeflatedPiece::State> states_;
    std::atomic<std::size_t> next_{0};
};

// Runs deflate.work() on this thread and on up to helpers side threads (each
// only while the process's deflating threads are fewer than its processors).
void deflateBands(BandDeflate& deflate, std::size_t helpers)
{
    const DeflatingThread counted;
    std::vector<SideTask> tasks;
    try {
        tasks.reserve(helpers);
        while (tasks.size() < helpers && takeDeflatingHelper()) {
            try {
                tasks.emplace_back([&deflate] {
                    deflate.work();
                    releaseDeflatingHelper();
                });
            } catch (...) {
                releaseDeflatingHelper();
                break; // no thread for it: the others do its share
            }
        }
    } catch (const std::bad_alloc&) {
        // no room for the tasks: this thread deflates every band
    }
    deflate.work();
} // every helper waited for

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
    png_set_user_limits(png, kMaxSide, kMaxSide);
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
    return encodePng(rgb, width, height, kMostPngThreads);
}

std::vector<std::uint8_t> encodePng(const std::uint8_t* rgb, std::int32_t width, std::int32_t height,
                                    unsigned mostThreads)
{
    if (!rgb || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        throwError("Can't encode PNG image");
    // The filtered rows in a buffer left uninitialised (each band is written
    // whole before it is deflated); the file takes the bands' deflated bytes
    // once their sizes are known.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 1) * static_cast<std::size_t>(height);
    const auto rows = std::make_unique_for_overwrite<std::uint8_t[]>(rowBytes);
    BandDeflate deflate(rgb, static_cast<std::size_t>(width), static_cast<std::size_t>(height), rows.get());
    deflateBands(deflate, std::min<std::size_t>(deflate.bands(), std::max(mostThreads, 1u)) - 1);
    const std::vector<DeflatedPiece>* bands = deflate.deflated();
    if (!bands)
        throwError("Can't encode PNG image");
    // The zlib stream: its header, the bands' joined deflate stream and the
    // Adler-32 of all rows.
    std::size_t packed = sizeof kZlibHeader + 4;
    for (const DeflatedPiece& band : *bands)
        packed += band.size;
    if (packed > 0x7FFFFFFFu)
        throwError("Can't encode PNG image");

    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> out(sizeof kSignature + (12 + 13) + (12 + packed) + 12);
    std::memcpy(out.data(), kSignature, sizeof kSignature);
    std::size_t at = sizeof kSignature;

    std::uint8_t* header = out.data() + at + 8;
    putBigEndian32(header, static_cast<std::uint32_t>(width));
    putBigEndian32(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8;  // bits per sample
    header[9] = 2;  // RGB
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering (each row's filter byte)
    header[12] = 0; // not interlaced
    at = closeChunk(out, at, "IHDR", 13);

    std::uint8_t* stream = out.data() + at + 8;
    std::memcpy(stream, kZlibHeader, sizeof kZlibHeader);
    stream += sizeof kZlibHeader;
    for (const DeflatedPiece& band : *bands) {
        std::memcpy(stream, band.bytes.get(), band.size);
        stream += band.size;
    }
    putBigEndian32(stream, libdeflate_adler32(1, rows.get(), rowBytes));
    at = closeChunk(out, at, "IDAT", packed);
    closeChunk(out, at, "IEND", 0);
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

std::unique_ptr<StagedFile> stagePngFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    auto out = std::make_unique<StagedFile>(path);
    if (!out->created() || !writeAll(out->descriptor(), bytes.data(), bytes.size()) || !out->sync())
        throwError("Can't create file '%s'", path.c_str());
    return out;
}

} // namespace brushlight
