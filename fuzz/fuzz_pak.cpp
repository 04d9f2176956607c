// Fuzzes the PACK archive reader: open, list by wildcard, read and seek every
// member through PakMemberFile, extract into a temporary folder.

#include "base/ErrorText.h"
#include "input/PakArchive.h"
#include "input/PakMemberFile.h"
#include "support/TempFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

using namespace brushlight;

namespace {

// Enough to reach every kind of entry without making one input run for minutes.
constexpr std::int32_t kMembersExamined = 64;

const std::string& workDir()
{
    // Removed with what is left in it when the fuzzer exits.
    static const test::TempDir dir;
    return dir.path();
}

void list(const PakArchive& pak, const char* pattern)
{
    std::int32_t cursor = -1;
    while (const char* name = pak.findNext(pattern, cursor))
        if (cursor < 0 || cursor >= pak.entryCount() || pak.entry(cursor).name != name)
            __builtin_trap();
}

void readWhole(PakArchive& pak, const std::string& name)
{
    PakMemberFile file(pak, name);
    std::int32_t size = file.size();
    char buffer[4096];
    std::int64_t total = 0;
    for (std::int32_t got; (got = file.read(buffer, sizeof buffer)) > 0;)
        total += got;
    if (total > size)
        __builtin_trap();
    file.seek(0, 2);
    file.seek(1, 2);
    file.seek(-1, 0);
    file.seek(size / 2, 0);
    file.seek(-size / 4, 1);
    file.seek(7, 3);
    file.read(buffer, 17);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string archivePath = workDir() + "/input.pak";
    const std::string memberPath = workDir() + "/member.out";
    test::writeFile(archivePath, std::string(reinterpret_cast<const char*>(data), size));
    try {
        PakArchive pak(archivePath);
        list(pak, "maps/*.bsp");
        list(pak, "*");
        std::int32_t count = std::min(pak.entryCount(), kMembersExamined);
        for (std::int32_t i = 0; i < count; ++i) {
            std::string name = pak.entry(i).name;
            try {
                readWhole(pak, name);
            } catch (const ErrorText&) {
            }
            if (pak.selectMember(name)) {
                try {
                    pak.extractMember(memberPath);
                } catch (const ErrorText&) {
                }
                std::remove(memberPath.c_str());
            }
        }
    } catch (const ErrorText&) {
    }
    return 0;
}
