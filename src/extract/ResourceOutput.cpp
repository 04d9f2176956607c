/*
 * Opens a resource's file for writing and, on destruction, removes a new one that was not kept.
 */
#include "extract/ResourceOutput.h"

#include "job/ErrorText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace brushlight {

ResourceOutput::ResourceOutput(const std::string& path) : path_(path)
{
    // O_EXCL fails with EEXIST on an existing name, which tells a new file from an overwritten
    // one.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        created_ = true;
    } else if (errno == EEXIST) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    }
    if (fd_ < 0)
        throwError("Can't create file '%s'.", path.c_str());
}

ResourceOutput::~ResourceOutput()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (created_ && !kept_)
        ::unlink(path_.c_str());
}

} // namespace brushlight
