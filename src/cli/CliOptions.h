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

// Puts the flags, numbers and file names into the job. The numbers are checked
// in the order clusters (only while visibility is on), scale, gamma; returns
// the option of the first invalid one ("--scale"), or an empty text when all
// are valid. The values read, the invalid one included, stay in the job.
std::string applyOptions(const CliOptions& options, ConversionJob& job);

// The worker count of -j: a whole number from 1 to 1024, nothing else in the text.
bool readWorkerCount(const std::string& text, int& out);

// The field checks: a cluster count is a whole number of at least 1; a scale a
// number of at least 0.000001; a gamma a number of at least 0. A text that does
// not start with a number is invalid unless it starts with "0".
bool readClusters(const std::string& text, std::int32_t& out);
bool readScale(const std::string& text, float& out);
bool readGamma(const std::string& text, float& out);

} // namespace brushlight
