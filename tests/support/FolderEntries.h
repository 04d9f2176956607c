#pragma once
// The names in a folder, sorted: lets a test say that a failed write left no
// temporary file behind. And every file below a folder with its bytes: lets
// a test compare what two runs left.

#include "support/TempFiles.h"

#include <algorithm>
#include <filesystem>
#include <map>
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

// Every regular file below folder, by its path relative to folder, with its bytes.
inline std::map<std::string, std::string> filesBelow(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = readFile(entry.path().string());
    return files;
}

} // namespace brushlight::test
