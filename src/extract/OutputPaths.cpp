#include "extract/OutputPaths.h"

#include <filesystem>

#include "job/ConversionJob.h"
#include "job/ResourceClaims.h"
#include "job/StaleStagedFiles.h"

#include <sys/stat.h>
#include <cerrno>

namespace brushlight {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Any file-system object of that name, including a link that leads nowhere.
bool pathExists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool isSafeResourceName(std::string_view name)
{
    if (!name.empty() && isSeparator(name.front()))
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !isSeparator(name[end]))
            ++end;
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string resourceFileName(std::string_view name)
{
    std::string file;
    file.reserve(name.size());
    for (char c : name) {
        if (c == '#')
            file += "~23";
        else if (c == '?')
            file += "~3F";
        else
            file.push_back(c);
    }
    return file;
}

std::optional<std::string> outputPath(ConversionJob& job, std::string_view resourceName,
                                      std::string_view extension, ExtensionRule rule)
{
    auto refuse = [&]() -> std::optional<std::string> {
        job.log.beginEntry(kError).appendText("Illegal resource name '").appendText(resourceName).appendText("'.");
        return std::nullopt;
    };
    if (!isSafeResourceName(resourceName))
        return refuse();
    std::string path = job.outputFileName;
    std::size_t slash = path.rfind('/');
    path.resize(slash == std::string::npos ? 0 : slash + 1);
    std::size_t nameStart = path.size();
    path += resourceFileName(resourceName);
    if (rule == ExtensionRule::always || resourceName.find('.') == std::string_view::npos)
        path += extension;
    for (std::size_t i = nameStart; i < path.size(); ++i)
        if (path[i] == '\\')
            path[i] = '/';
    // A resource named like the world itself would overwrite the world just written.
    if (std::filesystem::path(path).lexically_normal() == std::filesystem::path(job.outputFileName).lexically_normal())
        return refuse();
    return path;
}

bool ensureFolders(ConversionJob& job, std::string& path)
{
    std::size_t slash = path.rfind('/');
    // A relative name without a folder lies in the current folder, which exists.
    if (slash == std::string::npos)
        return true;
    std::string rest = path.substr(slash);
    path.resize(slash);
    // The root folder (a path directly under "/") always exists.
    if (path.empty() || pathExists(path)) {
        path += rest;
        return true;
    }
    if (!ensureFolders(job, path))
        return false;
    if (::mkdir(path.c_str(), 0777) == 0) {
        job.log.beginEntry(kInfo).appendText("Created directory '").appendText(path).appendText("'.");
    } else if (errno != EEXIST || !isFolder(path)) {
        return false;
    } // else: a name such as "a/." or "a//b" that creating its parent made
    path += rest;
    return true;
}

bool prepareOutput(ConversionJob& job, const std::string& path)
{
    // Another job of the batch has taken this file on: it is left to that job.
    if (job.resourceClaims && !job.resourceClaims->claim(path))
        return false;
    removeStaleStagedFilesOnce(job, std::filesystem::path(path).parent_path().string());
    if (!job.doOverwrite && pathExists(path)) {
        job.log.beginEntry(kWarning).appendText("File '").appendText(path).appendText("' already exist. Skipped.");
        return false;
    }
    std::string folder = path;
    if (ensureFolders(job, folder))
        return true;
    job.log.beginEntry(kError)
        .appendText("Can't create directory '")
        .appendText(folder)
        .appendText("' for storing resources.");
    return false;
}

} // namespace brushlight
