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
    if (error != 0)
        text += std::string("\n") + std::strerror(error);
    throw ErrorText(std::move(text));
}

} // namespace brushlight
