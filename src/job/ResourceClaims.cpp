/*
 * Normalises the path before locking, then lets the set's insert decide in one step who came
 * first.
 */
#include "job/ResourceClaims.h"

#include <filesystem>

namespace brushlight {

bool ResourceClaims::claim(const std::string& path)
{
    const std::string key = std::filesystem::path(path).lexically_normal().string();
    const std::lock_guard<std::mutex> guard(lock_);
    return claimed_.insert(key).second;
}

} // namespace brushlight
