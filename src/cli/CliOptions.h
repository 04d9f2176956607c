#pragma once
// The command line of brushlight-cli: `brushlight-cli [options] INPUT`.
// Every row of the option table has a flag pair named after it (--textures and
// --no-textures, ...); the numbers are checked the way the desktop program
// checks its fields.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace brushlight {

class ConversionJob;
struct OptionRow;

// A command line that cannot be used; its text says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CliOptions {
    std::string input;                      // the .pak or .bsp file
    std::optional<std::string> mapName;     // --map
    std::optional<std::string> output;      // -o, --output
    std::optional<std::string> primaryPack; // --primary-pack
    std::optional<std::string> clusters;    // the numbers as typed
    std::optional<std::string> scale;
    std::optional<std::string> gamma;
    // The option-table flags given, in command-line order (the last one wins).
    std::vector<std::pair<const OptionRow*, std::uint8_t>> flags;
    std::optional<std::string> jobs;        // -j, --jobs: workers of --all, as typed
    bool all = false;                       // --all: every map of the archive or folder
    bool html = false;                      // --html: a web page beside each world
    std::optional<std::string> view;        // --view: a world or folder to show in the web browser
    bool noOpen = false;                    // --no-open: --view serves without starting a browser
    bool list = false;
    bool info = false;
    bool yes = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Parses argv (argv[0] is the program); throws UsageError.
CliOptions parseArguments(int argc, const char* const* argv);

// The name of a row's flag without the leading dashes ("textures" for doTextures).
std::string flagName(const OptionRow& row);

// The text --help prints.
std::string helpText();

// Puts the flags, numbers and file names into the job; the numbers go through
// the shared field check (readNumberFields). Returns the refusal of the first
// invalid number with its option ("--scale: Please enter a positive number\n
// '0.05abc' has characters after the number"), or an empty text when all are
// valid. The values read before the invalid one stay in the job.
std::string applyOptions(const CliOptions& options, ConversionJob& job);

// The most workers -j accepts.
inline constexpr int kMaxWorkers = 1024;

// The worker count of -j: a whole number from 1 to kMaxWorkers (decimal
// digits only, no sign or space). False, and out left alone, for anything else.
bool readWorkerCount(const std::string& text, int& out);

} // namespace brushlight
