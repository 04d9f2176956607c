/*
 * Loads the directory of a PACK archive once, then finds, reads and extracts members through one
 * shared file handle. The constructor sorts the entries with nameLess, and selectMember searches
 * by the same order. The selected member is a pointer into the directory plus an absolute
 * position_, and reads and seeks move the file and position_ together. Until a member is selected,
 * reads and seeks return -1 and extraction throws. findNext walks the directory without touching
 * the file or the current member.
 */
#include "input/PakArchive.h"

#include "base/ErrorText.h"
#include "base/IgnoringCase.h"
#include "base/LittleEndian.h"
#include "base/StagedFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace brushlight {

bool isPackName(const std::string& path)
{
    // The npos test must come first, because substr throws for a start past the end.
    // "maps.pak.bsp" yields ".bsp" and is no archive.
    const std::size_t dot = path.rfind('.');
    return dot != std::string::npos && equalIgnoringCase(std::string_view(path).substr(dot), ".pak");
}

namespace {

constexpr std::int32_t kHeaderSize = 12;
constexpr std::size_t kNameMax = sizeof(PakEntry::name) - 1; // 55 characters
constexpr std::int32_t kCopyBufferSize = 4096;

// Entries are stored little-endian; convert in place on big-endian hosts.
std::int32_t fromLe32(std::int32_t stored)
{
    return i32At(reinterpret_cast<const std::uint8_t*>(&stored));
}

// Used for both the sort and the binary search; if the two orders differed, lookups would miss
// entries that exist.
bool nameLess(const PakEntry& a, const PakEntry& b)
{
    return lessIgnoringCase(a.name, b.name);
}

} // namespace

PakArchive::PakArchive(const std::string& path) : file_(path)
{
    std::uint8_t header[kHeaderSize];
    bool valid = file_.read(header, kHeaderSize) == kHeaderSize && std::memcmp(header, "PACK", 4) == 0;
    std::int32_t dirOffset = i32At(header + 4);
    std::int32_t dirLength = i32At(header + 8);
    // The directory must lie inside the file: this also keeps a hostile length
    // from reserving memory the file cannot fill.
    std::int32_t fileSize = file_.size();
    // The sum is taken in 64 bits: offset 2147483647 plus length 64 would overflow 32 bits. The
    // seek comes last, so it runs only on a range already found to lie inside the file.
    valid = valid && dirLength % 64 == 0 && dirOffset >= 0 && dirLength >= 0 &&
            static_cast<std::int64_t>(dirOffset) + dirLength <= fileSize && file_.seek(dirOffset, 0) == dirOffset;
    if (!valid)
        throwError("Invalid pack file '%s'", path.c_str());

    PakEntry* entries = directory_.resize(dirLength / 64);
    // A zero length is a valid archive with no entries.
    if (dirLength > 0 && file_.read(entries, dirLength) != dirLength)
        throwError("Invalid pack file '%s'", path.c_str());
    for (PakEntry& e : directory_) {
        // Terminated before the sort, whose comparison reads each name up to its NUL.
        e.name[kNameMax] = '\0';
        e.offset = fromLe32(e.offset);
        e.length = fromLe32(e.length);
    }
    std::sort(directory_.begin(), directory_.end(), nameLess);
}

bool PakArchive::selectMember(const char* name)
{
    // Also guards the strcpy below, which needs room for the NUL in the 56-byte field.
    if (std::strlen(name) > kNameMax)
        return false;
    PakEntry key{};
    std::strcpy(key.name, name);
    const PakEntry* hit = std::lower_bound(directory_.begin(), directory_.end(), key, nameLess);
    // lower_bound gives the first entry not less than the key, which may be a different name, so
    // equality is tested separately.
    if (hit == directory_.end() || !equalIgnoringCase(hit->name, name))
        return false;
    // The seek precedes the assignments, so a failure keeps the previous member and position.
    if (hit->offset < 0 || file_.seek(hit->offset, 0) != hit->offset)
        return false;
    current_ = hit;
    position_ = hit->offset;
    return true;
}

// Callers check current_ first. Offset 2147483000 with length 1000 gives 2147484000, which is cut
// to 2147483647.
std::int64_t PakArchive::memberEnd() const noexcept
{
    // A negative length reads as an empty member; no member reaches past the
    // largest offset a file position can hold.
    std::int64_t end = static_cast<std::int64_t>(current_->offset) + std::max(current_->length, 0);
    return std::min<std::int64_t>(end, INT32_MAX);
}

std::int32_t PakArchive::readMember(void* buffer, std::int32_t count)
{
    if (!current_ || count < 0)
        return -1;
    // For a member spanning 1000 to 1300 and position 1250, a request for 100 bytes reads 50.
    // Since position_ stays between start and end, this is never negative.
    std::int64_t remaining = memberEnd() - position_;
    std::int32_t got = file_.read(buffer, static_cast<std::int32_t>(std::min<std::int64_t>(count, remaining)));
    if (got != -1)
        position_ += got;
    return got;
}

std::int32_t PakArchive::seekMember(std::int32_t offset, int origin)
{
    if (!current_)
        return -1;
    std::int64_t start = current_->offset;
    std::int64_t end = memberEnd();
    std::int64_t base;
    switch (origin) {
    case 0: base = start; break;
    case 1: base = position_; break;
    case 2: base = end; break;
    default: return -1;
    }
    // For that same span, offset -100 from origin 2 gives target 1200 and returns 200. The end
    // itself is allowed as a target, and a read there gives 0 bytes.
    std::int64_t target = base + offset;
    if (target < start || target > end)
        return -1;
    // The file already stands at position_, so asking for the current position costs no file seek.
    if (target != position_) {
        if (file_.seek(static_cast<std::int32_t>(target), 0) != target)
            return -1;
        position_ = target;
    }
    return static_cast<std::int32_t>(position_ - start);
}

std::int32_t PakArchive::memberSize() const noexcept
{
    return current_ ? static_cast<std::int32_t>(memberEnd() - current_->offset) : 0;
}

void PakArchive::extractMember(const std::string& path)
{
    if (!current_)
        throw std::logic_error("extractMember without a selected member");
    // The copy replaces the file at path only when complete: a failure leaves
    // a file that was there before as it was.
    StagedFile out(path);
    if (!out.created())
        throwSystemError(out.error(), "Can't create file '%s'", path.c_str());

    // Copy from the member's first byte whatever was read before, and leave the
    // file where the member's readers expect it.
    struct KeepPosition {
        DiskFile& file;
        std::int64_t position;
        // As a destructor this also runs when a throw below leaves the function, so later reads of
        // the member continue where they were.
        ~KeepPosition() { file.seek(static_cast<std::int32_t>(position), 0); }
    } keepPosition{file_, position_};

    std::int32_t start = current_->offset;
    std::int32_t remaining = memberSize();
    bool positioned = file_.seek(start, 0) == start;
    auto buffer = std::make_unique<char[]>(kCopyBufferSize);
    // A 10000-byte member is copied in chunks of 4096, 4096 and 1808. An empty one skips the loop
    // and gives an empty file, even if the seek failed.
    while (remaining > 0) {
        std::int32_t chunk = std::min(remaining, kCopyBufferSize);
        if (!positioned || file_.read(buffer.get(), chunk) != chunk)
            throwError("Illegal or corrupted file '%s'", current_->name);
        if (!writeAll(out.descriptor(), buffer.get(), static_cast<std::size_t>(chunk)))
            throwSystemError(errno, "Can't write file %s. Disk full.", path.c_str());
        remaining -= chunk;
    }
    // Synced before the commit, so a failure here comes while the old file is still in place.
    if (!out.sync())
        throwSystemError(out.error(), "Can't write file %s. Disk full.", path.c_str());
    if (!out.commit())
        throwSystemError(out.error(), "Can't create file '%s'", path.c_str());
}

const char* PakArchive::findNext(const char* pattern, std::int32_t& cursor) const
{
    char text[64];
    // The copy lets the star be overwritten with a NUL. A pattern cut at 63 characters still has
    // at least 62 literal ones, more than the 55 a name can hold, so it matches nothing.
    std::strncpy(text, pattern, sizeof text - 1);
    text[sizeof text - 1] = '\0';
    const char* suffix = "";
    if (char* star = std::strchr(text, '*')) {
        *star = '\0';
        suffix = star + 1;
    }
    std::size_t prefixLength = std::strlen(text);
    std::size_t suffixLength = std::strlen(suffix);

    // Widened so that a cursor of INT32_MAX does not overflow; cursors below -1 start at entry 0.
    for (std::int64_t i = std::max<std::int64_t>(std::int64_t{cursor} + 1, 0); i < directory_.count(); ++i) {
        const char* name = directory_[static_cast<std::int32_t>(i)].name;
        if (std::strncmp(name, text, prefixLength) != 0)
            continue;
        if (suffixLength > 0) {
            // Searching after the prefix keeps the two from overlapping: "ab*bc" does not match
            // "abc". "a.bsp.bsp" fails "*.bsp", because its first ".bsp" is not at the end.
            const char* found = std::strstr(name + prefixLength, suffix);
            if (!found || found[suffixLength] != '\0')
                continue;
        }
        cursor = static_cast<std::int32_t>(i);
        return name;
    }
    cursor = -1;
    return nullptr;
}

} // namespace brushlight
