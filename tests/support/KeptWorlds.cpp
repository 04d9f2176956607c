/*
 * Walks a folder and copies each file that begins with the VRML header, directly or after gunzip,
 * into the folder named by the environment. Without that variable, or with an empty one, it does
 * nothing.
 */
#include "support/KeptWorlds.h"

#include "support/WorldText.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace brushlight::test {

namespace {

constexpr std::string_view kHeader = "#VRML V2.0 utf8";

std::string firstBytes(const std::filesystem::path& file, std::size_t count)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    // A file shorter than count gives just the bytes it has, so it cannot match the header.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

} // namespace

void keepWorlds(const std::string& folder)
{
    const char* keep = std::getenv("BRUSHLIGHT_KEEP_WORLDS");
    if (!keep || !*keep)
        return;
    // Counts across calls, so worlds of the same stem from different folders get different names.
    static std::atomic<unsigned> kept{0};
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        const std::string start = firstBytes(it->path(), kHeader.size());
        const bool plain = start == kHeader;
        // The two gzip magic bytes are tested first, so other files are not unpacked.
        const bool packed = start.size() >= 2 && start[0] == '\x1f' && start[1] == '\x8b'
            && gunzipFile(it->path().string()).starts_with(kHeader);
        if (!plain && !packed)
            continue;
        // Unique across the test processes that run at once.
        const std::string name = std::to_string(::getpid()) + "-" + std::to_string(kept++) + "-"
            + it->path().stem().string() + (packed ? ".wrz" : ".wrl");
        // A failed copy does not end the walk, because the increment sets error anew.
        std::filesystem::copy_file(it->path(), std::filesystem::path(keep) / name,
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
}

} // namespace brushlight::test
