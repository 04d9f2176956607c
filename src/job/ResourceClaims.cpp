#include "job/ResourceClaims.h"

#include "base/StagedFile.h"

#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

namespace brushlight {

bool ResourceClaims::claim(const std::string& path)
{
    const std::string key = std::filesystem::path(path).lexically_normal().string();
    const std::lock_guard<std::mutex> guard(lock_);
    return claimed_.insert(key).second;
}

void ResourceClaims::removeStagedFiles() const
{
    // One listing per folder, however many of its files were claimed.
    std::map<std::filesystem::path, std::vector<std::string>> byFolder;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        for (const std::string& path : claimed_) {
            std::filesystem::path folder = std::filesystem::path(path).parent_path();
            byFolder[folder.empty() ? "." : folder].push_back(path);
        }
    }
    for (const auto& [folder, targets] : byFolder) {
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            for (const std::string& target : targets) {
                if (isStagedFileName(target, name)) {
                    std::error_code ignored;
                    std::filesystem::remove(it->path(), ignored);
                    break;
                }
            }
        }
    }
}

} // namespace brushlight
