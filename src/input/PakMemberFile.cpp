/*
 * Adapts the archive's current member to the InputFile interface by forwarding each call, so its
 * position is the one kept in the archive.
 */
#include "input/PakMemberFile.h"

#include "base/ErrorText.h"
#include "input/PakArchive.h"

namespace brushlight {

PakMemberFile::PakMemberFile(PakArchive& archive, const std::string& memberName)
    : InputFile(memberName), archive_(archive)
{
    // Selecting here also places the first read at the member's first byte.
    if (!archive_.selectMember(memberName))
        throwError("Can't open file '%s'", memberName.c_str());
}

std::int32_t PakMemberFile::read(void* buffer, std::int32_t count)
{
    return archive_.readMember(buffer, count);
}

std::int32_t PakMemberFile::seek(std::int32_t offset, int origin)
{
    return archive_.seekMember(offset, origin);
}

std::int32_t PakMemberFile::size()
{
    return archive_.memberSize();
}

} // namespace brushlight
