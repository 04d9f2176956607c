#pragma once
// Error text: the one kind of exception the system throws for known failures.
// Handlers catch ErrorText for a known failure and `...` for anything else,
// which is reported as "Internal error or out of memory".

#include <exception>
#include <string>

namespace brushlight {

// The longest message an ErrorText holds; longer texts are cut.
inline constexpr std::size_t kErrorTextMax = 511;

// Shown for any failure that is not an ErrorText.
inline constexpr const char* kUnknownFailureText = "Internal error or out of memory";

class ErrorText : public std::exception {
public:
    explicit ErrorText(std::string text);
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

// Formats a printf-style message (at most 511 characters) and throws it as ErrorText.
[[noreturn]] void throwError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// As throwError, for a failure the system reported with the errno value
// error: its reason follows the message on a second line ("Can't create file
// out.wrl\nPermission denied"). An error of 0 adds nothing.
[[noreturn]] void throwSystemError(int error, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace brushlight
