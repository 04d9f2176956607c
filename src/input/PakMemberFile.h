#pragma once
// PakMemberFile: a member of a PACK archive read as an InputFile. It has no
// position of its own: it reads and seeks through the archive's current
// member, so opening another member of the same archive redirects it. Open a
// member, read what is needed, and drop it before opening the next one.

#include "input/InputFile.h"

#include <string>

namespace brushlight {

class PakArchive;

class PakMemberFile final : public InputFile {
public:
    // Selects the member (letter case ignored); throws "Can't open file '%s'"
    // with the name as given, which name() keeps. The archive must outlive the file.
    PakMemberFile(PakArchive& archive, const std::string& memberName);

    std::int32_t read(void* buffer, std::int32_t count) override;
    std::int32_t seek(std::int32_t offset, int origin) override;
    std::int32_t size() override;

private:
    PakArchive& archive_;
};

} // namespace brushlight
