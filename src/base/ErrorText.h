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

// Reasons of this program's own for refusing a file to write, given where an
// errno value goes (they are negative, so they never meet one). A folder in
// the file's place is the system's own EISDIR.
enum RefusedTarget : int {
    kTargetIsSocket = -1000,   // a socket in the file's place
    kTargetIsBlockDevice,      // a block device (a disk) in the file's place
    kTargetIsNotRegular,       // a device, FIFO or socket where only a regular file is written
    kTargetFifoHasNoReader,    // a FIFO that no program reads from
};

// The reason for an errno value or a RefusedTarget ("" for 0).
std::string systemErrorText(int error);

} // namespace brushlight
