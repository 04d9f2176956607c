/*
 * Picks the test data folder: a non-empty environment variable wins over the caller's default.
 */
#include "support/SharedFolder.h"

#include <cstdlib>

namespace brushlight::test {

std::filesystem::path sharedFolder(const char* defaultSharedDir)
{
    const char* shared = std::getenv("BRUSHLIGHT_SHARED");
    if (!shared || !*shared)
        shared = defaultSharedDir;
    return shared ? std::filesystem::path(shared) : std::filesystem::path();
}

} // namespace brushlight::test
