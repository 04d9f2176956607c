/*
 * Fits the map's file name into the output path without disturbing a typed one. The path is split
 * at its last slash into folder and current name; that name is replaced only if it matches
 * job.autoOutputName or none is remembered there, and the new name is then remembered for the next
 * call.
 */
#include "job/DefaultOutputName.h"

#include "base/IgnoringCase.h"
#include "job/ConversionJob.h"

#include <unistd.h>

#include <string>

namespace brushlight {

namespace {

std::string_view afterLastSlash(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string currentFolder()
{
    std::string folder(4096, '\0');
    if (::getcwd(folder.data(), folder.size()) == nullptr)
        return {};
    folder.resize(folder.find('\0'));
    return folder;
}

} // namespace

void defaultOutputName(ConversionJob& job, std::string_view selectedMember, std::string_view outputFieldText)
{
    std::string base;
    if (!selectedMember.empty())
        base = afterLastSlash(selectedMember);
    else if (!job.inputFileName.empty())
        base = afterLastSlash(job.inputFileName);
    if (base.empty())
        base = "Untitled";

    job.outputFileName = outputFieldText;
    if (job.outputFileName.empty()) {
        job.outputFileName = currentFolder();
        if (job.outputFileName.empty() || job.outputFileName.back() != '/')
            job.outputFileName += '/';
        // Forgetting the remembered name lets the check below pass, since the path now ends in a
        // slash and its file name is empty.
        job.autoOutputName.clear();
    }

    std::size_t slash = job.outputFileName.rfind('/');
    if (slash == std::string::npos)
        return;
    std::string_view current = std::string_view(job.outputFileName).substr(slash + 1);
    // A name that differs from the one derived last time was typed by the user.
    if (!job.autoOutputName.empty() && !equalIgnoringCase(job.autoOutputName, current))
        return;

    // Only the text after the last dot changes: base1.bsp becomes base1.wrl, while a name without
    // a dot is kept whole.
    std::size_t dot = base.rfind('.');
    if (dot != std::string::npos)
        base.replace(dot + 1, std::string::npos, "wrl");
    job.outputFileName.replace(slash + 1, std::string::npos, base);
    job.autoOutputName = base;
}

} // namespace brushlight
