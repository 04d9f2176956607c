#pragma once
// The names in a folder, sorted: lets a test say that a failed write left no
// temporary file behind.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace brushlight::test {

inline std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace brushlight::test
