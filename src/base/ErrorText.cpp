/*
 * Builds the ErrorText exceptions and the reasons they carry. The two throwing functions format
 * into a stack buffer, which vsnprintf cuts at kErrorTextMax characters, and the constructor cuts
 * again because throwSystemError adds its reason after formatting.
 */
#include "base/ErrorText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace brushlight {

ErrorText::ErrorText(std::string text) : text_(std::move(text))
{
    if (text_.size() > kErrorTextMax)
        text_.resize(kErrorTextMax);
}

std::string systemErrorText(int error)
{
    switch (error) {
    // throwSystemError tests for 0 itself, so that no bare line break is added.
    case 0:
        return {};
    case kTargetIsSocket:
        return "It is a socket: only a regular file, a character device or a FIFO is written.";
    case kTargetIsBlockDevice:
        return "It is a block device: only a regular file, a character device or a FIFO is written.";
    case kTargetIsNotRegular:
        return "It is not a regular file (a device, FIFO or socket), and only a regular file is written there.";
    case kTargetFifoHasNoReader:
        return "It is a FIFO that no program reads from.";
    default:
        return std::strerror(error);
    }
}

void throwError(const char* format, ...)
{
    char buffer[kErrorTextMax + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    throw ErrorText(buffer);
}

void throwSystemError(int error, const char* format, ...)
{
    char buffer[kErrorTextMax + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string text = buffer;
    // The cut is made at the end, so a message that already fills 511 characters loses this whole
    // second line.
    if (error != 0)
        text += "\n" + systemErrorText(error);
    throw ErrorText(std::move(text));
}

} // namespace brushlight
