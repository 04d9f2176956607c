#pragma once
// PakArchive: a Quake PACK archive. The directory is read once and sorted by
// name without regard to letter case, so each lookup is a binary search. One
// member at a time is current: selectMember makes it so, and readMember,
// seekMember, memberSize and extractMember work on it (PakMemberFile reads a
// member through these). findNext lists members by a one-star wildcard.
//
// Archives come from the internet: the directory must lie inside the file, a
// name without its NUL is cut at 55 characters, a member with a negative
// offset cannot be selected, a negative length counts as 0, and a member that
// runs past the end of the file reads short. Nothing is read outside the
// current member.

#include "base/GrowableArray.h"
#include "input/InputFile.h"

#include <cstdint>
#include <string>

namespace brushlight {

// An input whose name ends in ".pak" (from its last dot, any letter case) is
// an archive; anything else is read as a .bsp map. Both front ends decide so.
bool isPackName(const std::string& path);

// One 64-byte directory entry as stored in the file.
struct PakEntry {
    char name[56]; // NUL-terminated member path with '/' separators
    std::int32_t offset; // absolute file offset of the member's first byte
    std::int32_t length; // member length in bytes
};
static_assert(sizeof(PakEntry) == 64, "a directory entry is 64 bytes");

class PakArchive {
public:
    // Opens the archive and loads its sorted directory. Throws "Can't open file '%s'"
    // or "Invalid pack file '%s'" with the path ("Out of memory" from the table).
    explicit PakArchive(const std::string& path);
    PakArchive(const PakArchive&) = delete;
    PakArchive& operator=(const PakArchive&) = delete;

    // Makes the named member current (letter case ignored) and positions at its
    // first byte. Returns false, leaving the current member as it was, when the
    // name is not found (names of 56 characters or more never are) or the
    // member's offset cannot be sought.
    bool selectMember(const char* name);
    bool selectMember(const std::string& name) { return selectMember(name.c_str()); }

    // Reads up to count bytes of the current member, never past its end; returns
    // the count read (0 at the end) or -1.
    std::int32_t readMember(void* buffer, std::int32_t count);
    // Origin 0 = member start, 1 = current position, 2 = member end. Returns the
    // new position relative to the member start, or -1 (position unchanged) for a
    // target outside the member or another origin.
    std::int32_t seekMember(std::int32_t offset, int origin);
    // The current member's length (0 for a negative stored length).
    std::int32_t memberSize() const noexcept;

    // Copies the current member into the file at path, written beside it and
    // renamed over it when complete. Throws "Can't create file '%s'" (path),
    // "Illegal or corrupted file '%s'" (member name) when the data is shorter
    // than its length, or "Can't write file %s. Disk full." (path); a failure
    // leaves no new file and an existing one as it was. The member position is
    // kept.
    void extractMember(const std::string& path);

    // The next entry after cursor (start with -1) whose name matches pattern:
    // the text before the first '*' must begin the name, and the first
    // occurrence of the text after it (past the prefix) must end the name; both
    // compared case-sensitively. Sets cursor to the entry's index and returns its
    // name, or sets cursor to -1 and returns nullptr when none is left.
    const char* findNext(const char* pattern, std::int32_t& cursor) const;

    // The directory in sorted order, for listing.
    std::int32_t entryCount() const noexcept { return directory_.count(); }
    const PakEntry& entry(std::int32_t index) const noexcept { return directory_[index]; }

    const std::string& path() const noexcept { return file_.name(); }

private:
    // End of the current member as an absolute offset, clamped for hostile lengths.
    std::int64_t memberEnd() const noexcept;

    DiskFile file_;
    Table<PakEntry> directory_;
    const PakEntry* current_ = nullptr;
    std::int64_t position_ = 0; // absolute offset of the next readMember
};

} // namespace brushlight
