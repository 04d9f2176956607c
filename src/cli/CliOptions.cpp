/*
 * Turns argv into a CliOptions and later carries those options into a ConversionJob.
 * parseArguments reads the arguments in one pass through an ArgumentReader, keeps the numbers as
 * typed text and the table flags as pointers to their rows, and checks how the options fit
 * together only once all are known. applyOptions then writes flags, pack name and numbers into a
 * job, and only there are --clusters, --scale and --gamma checked. The option table feeds both the
 * flag lookup and the help text, so a row added to it appears in both. A bad command line leaves
 * as a UsageError, a bad number as returned text.
 */
#include "cli/CliOptions.h"

#include "job/ConversionJob.h"
#include "job/OptionTable.h"
#include "job/NumberFields.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace brushlight {

namespace {

// A caption without its keyboard marker ("Extract &textures" -> "Extract textures").
std::string plainCaption(const char* caption)
{
    std::string text;
    // Runs to the terminating zero, so the caption must not be null.
    for (const char* c = caption; *c; ++c)
        if (*c != '&')
            text += *c;
    return text;
}

// Exact, case-sensitive match on the name without its dashes. Null means no such row, which lets
// parseArguments fall through to its "unknown option" error. The pointer is kept in
// CliOptions::flags and followed again by applyOptions, so the table must outlive the options.
const OptionRow* rowForFlag(std::string_view name)
{
    for (const OptionRow& row : optionTable())
        if (flagName(row) == name)
            return &row;
    return nullptr;
}

std::string formatNumber(double value)
{
    char text[32];
    // %g drops trailing zeros and keeps six significant digits: 1.0 prints as "1", where
    // std::to_string would give "1.000000". The longest such result fits the buffer easily.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The option a value belongs to, the value itself taken from "--name=value" or
// from the next argument.
class ArgumentReader {
public:
    ArgumentReader(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    bool done() const { return next_ >= argc_; }
    // Does not check the end itself: call it only after done() has returned false.
    std::string take() { return argv_[next_++]; }
    // An inline value wins even when it is empty, so "--output=" yields an empty string and leaves
    // the next argument alone. Without one, the next argument is taken whatever it looks like:
    // "--map --list" sets the map name to "--list".
    std::string value(const std::string& option, const std::optional<std::string>& inline_)
    {
        if (inline_)
            return *inline_;
        if (done())
            throw UsageError("option '" + option + "' needs a value");
        return take();
    }

private:
    int argc_;
    const char* const* argv_;
    // Starts past argv[0], the program's name.
    int next_ = 1;
};

// A table flag as it was given (--textures, --no-textures).
std::string flagText(const std::pair<const OptionRow*, std::uint8_t>& flag)
{
    return (flag.second ? "--" : "--no-") + flagName(*flag.first);
}

// An option that would change nothing in its company is a mistake in the
// command (a flag meant for another mode, or a typo of one), so it is refused
// rather than quietly dropped. -y and --quiet say how to run, not what to do,
// and go with every mode; a value given twice keeps its last value.
void refuseIneffectiveOptions(const CliOptions& options)
{
    if (options.noOpen && !options.view)
        throw UsageError("--no-open keeps --view from starting a browser; without --view it has no effect");
    // What each mode that converts nothing would leave unused: the first given.
    auto firstConversionOption = [&](bool withMapChoice) -> const char* {
        // The order of these tests, not that of the command line, decides which option is named:
        // "--html --all --view x" complains about --all.
        if (options.all)
            return "--all";
        if (options.html)
            return "--html";
        if (options.output)
            return "-o";
        if (options.primaryPack)
            return "--primary-pack";
        if (options.jobs)
            return "-j";
        // False for --list and --info, which may be combined with each other and with --map, since
        // run() prints the list, then the statistics of the chosen map. The numbers are let
        // through there as well.
        if (withMapChoice && options.mapName)
            return "--map";
        if (withMapChoice && options.list)
            return "--list";
        if (withMapChoice && options.info)
            return "--info";
        if (withMapChoice && (options.clusters || options.scale || options.gamma))
            return options.clusters ? "--clusters" : options.scale ? "--scale" : "--gamma";
        return nullptr;
    };
    // This mode has the strictest rule, so it passes true and also refuses --map, --list, --info
    // and the numbers.
    if (options.view) {
        if (const char* unused = firstConversionOption(true))
            throw UsageError(std::string(unused) + " has no effect with --view, which serves converted worlds and "
                                                   "converts nothing");
        // Table flags are checked apart from the lambda because their names are put together at
        // run time, while the lambda returns string literals. The first one in command-line order
        // is named.
        if (!options.flags.empty())
            throw UsageError(flagText(options.flags.front())
                             + " has no effect with --view, which serves converted worlds and converts nothing");
        return;
    }
    // With --all as well, runBatchCommand refuses --list and --info with a message of its own. For
    // the same reason the lambda's --all test cannot be the one that answers here.
    if ((options.list || options.info) && !options.all) {
        const char* mode = options.list ? "--list" : "--info";
        if (const char* unused = firstConversionOption(false))
            throw UsageError(std::string(unused) + " has no effect with " + mode + ", which converts nothing");
        if (!options.flags.empty())
            throw UsageError(flagText(options.flags.front()) + " has no effect with " + mode
                             + ", which converts nothing");
    }
}

} // namespace

std::string flagName(const OptionRow& row)
{
    return row.commandLineName;
}

CliOptions parseArguments(int argc, const char* const* argv)
{
    CliOptions options;
    ArgumentReader args(argc, argv);
    // Kept apart from options.input, because an empty argument counts as an INPUT too and leaves
    // that string empty.
    bool inputSeen = false;
    bool optionsEnded = false;
    while (!args.done()) {
        std::string arg = args.take();
        // A lone "-" and an empty argument are operands, not options. After "--" everything is, so
        // "-- -x.bsp" names the file "-x.bsp".
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (inputSeen)
                throw UsageError("only one INPUT can be converted ('" + options.input + "' and '" + arg + "')");
            options.input = arg;
            inputSeen = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            // Only the first '=' splits: "--output=a=b" becomes the name "--output" and the value
            // "a=b". The name is cut back so that the comparisons below see it alone.
            const std::size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                inlineValue = arg.substr(equals + 1);
                arg.resize(equals);
            }
        } else if (arg.size() > 2 && (arg[1] == 'o' || arg[1] == 'j')) { // -oPATH, -jN
            // Everything after the letter is the value: "-j4" gives "4", and "-o=x" gives "=x".
            // Other short options take no attached text, so "-yh" ends as an unknown option.
            inlineValue = arg.substr(2);
            arg.resize(2);
        }
        // Called before the option is set, so "--all=1" is refused instead of being read as --all.
        auto noValue = [&] {
            if (inlineValue)
                throw UsageError("option '" + arg + "' takes no value");
        };

        // The fixed names are compared before the table, so a row sharing one of them could not be
        // reached, and --no-open is not looked up as the negation of a row "open". Further down,
        // "--no-textures" loses five characters and stores 0, "--textures" loses two and stores 1.
        if (arg == "--map")
            options.mapName = args.value(arg, inlineValue);
        else if (arg == "-o" || arg == "--output")
            options.output = args.value(arg, inlineValue);
        else if (arg == "--primary-pack")
            options.primaryPack = args.value(arg, inlineValue);
        else if (arg == "--clusters")
            options.clusters = args.value(arg, inlineValue);
        else if (arg == "--scale")
            options.scale = args.value(arg, inlineValue);
        else if (arg == "--gamma")
            options.gamma = args.value(arg, inlineValue);
        else if (arg == "-j" || arg == "--jobs")
            options.jobs = args.value(arg, inlineValue);
        else if (arg == "--all")
            noValue(), options.all = true;
        else if (arg == "--html")
            noValue(), options.html = true;
        else if (arg == "--view")
            options.view = args.value(arg, inlineValue);
        else if (arg == "--no-open")
            noValue(), options.noOpen = true;
        else if (arg == "--list")
            noValue(), options.list = true;
        else if (arg == "--info")
            noValue(), options.info = true;
        else if (arg == "-y" || arg == "--yes")
            noValue(), options.yes = true;
        else if (arg == "--quiet")
            noValue(), options.quiet = true;
        else if (arg == "-h" || arg == "--help")
            noValue(), options.help = true;
        else if (arg == "--version")
            noValue(), options.version = true;
        else if (arg.rfind("--no-", 0) == 0 && rowForFlag(std::string_view(arg).substr(5)))
            noValue(), options.flags.emplace_back(rowForFlag(std::string_view(arg).substr(5)), 0);
        else if (arg.rfind("--", 0) == 0 && rowForFlag(std::string_view(arg).substr(2)))
            noValue(), options.flags.emplace_back(rowForFlag(std::string_view(arg).substr(2)), 1);
        else
            throw UsageError("unknown option '" + arg + "'");
    }
    if (options.view && inputSeen)
        throw UsageError("--view shows a converted world; it converts no INPUT ('" + options.input + "')");
    // Waits until every argument is read, since the options may come in any order. --help and
    // --version end the run before any mode starts, so they are spared this check and the need for
    // an INPUT.
    if (!options.help && !options.version)
        refuseIneffectiveOptions(options);
    if (!inputSeen && !options.help && !options.version && !options.view)
        throw UsageError("no INPUT given (a .pak or .bsp file)");
    return options;
}

std::string helpText()
{
    // A fresh job supplies the defaults printed below, so the text follows the values a run starts
    // with.
    const ConversionJob defaults;
    std::string text =
        "Usage: brushlight-cli [options] INPUT\n"
        "Converts a Quake II map (a .bsp file, or a maps/*.bsp member of a .pak archive)\n"
        "into a VRML 2.0 world, and extracts the textures, sky and sounds it uses.\n"
        "\n"
        "  --map NAME           the archive's map to convert (maps/base1.bsp or base1);\n"
        "                       default: the first map of the list\n"
        "  --list               print the archive's maps (member name and title)\n"
        "  --info               print the map's statistics\n"
        "  -o, --output PATH    the world file, or a folder to write it in;\n"
        "                       default: the map's name with .wrl in the current folder\n"
        "  --all                convert every map of the archive, or every .bsp file of\n"
        "                       the folder given as INPUT, into the output folder (-o)\n"
        "  -j, --jobs N         maps converted at once by --all, 1 to " + std::to_string(kMaxWorkers) + "\n"
        "                       (default: one per processor)\n"
        "  --html               also write NAME.html beside the world, showing it in a web\n"
        "                       browser (X_ITE, copied into the folder); with --all also\n"
        "                       index.html listing every map\n"
        "  --view PATH          show a converted world, or an output folder, in the web\n"
        "                       browser: serves its folder on 127.0.0.1 until Ctrl-C\n"
        "  --no-open            with --view, print the address without opening a browser\n"
        "  --primary-pack PATH  the game's PACK file with the textures, sky and sounds\n"
        "  --clusters N         visibility clusters, with --visibility (default "
        + std::to_string(defaults.clusters) + ")\n"
        "  --scale X            scale factor (default " + formatNumber(defaults.scale) + ")\n"
        "  --gamma X            gamma correction of the textures (default " + formatNumber(defaults.gamma) + ")\n"
        "  -y, --yes            answer Yes to every question (such as overwriting an\n"
        "                       existing world file)\n"
        "  --quiet              show no progress bar\n"
        "  -h, --help           show this text\n"
        "  --version            show the version\n"
        "\n"
        "Conversion options (--NAME turns one on, --no-NAME off):\n";
    for (const OptionRow& row : optionTable()) {
        std::string line = "  --" + flagName(row);
        // Pads to column 23, where the descriptions of the fixed options start: "  --textures" is
        // 12 characters and gets 11 spaces. A longer name still gets one space.
        line.resize(std::max<std::size_t>(line.size() + 1, 23), ' ');
        text += line + plainCaption(row.caption) + (row.defaultValue ? " (default on)\n" : " (default off)\n");
        // The caption reads as if it meant the world; it is about the files beside it.
        if (row.flag == &ConversionOptions::doOverwrite)
            text += "                       the textures, sky faces and sounds beside the world;\n"
                    "                       the world file itself is a question (-y answers it)\n";
    }
    text += "\n"
            "Without --list or --info the map is converted. The log is printed after the run.\n"
            "With --all, a table of the maps follows, and the exit status is 1 if any map failed\n"
            "(else 3 if any map's log has errors).\n"
            "Exit status:\n"
            "  0    success\n"
            "  1    the conversion failed (nothing was written, an earlier world is kept)\n"
            "  2    usage error\n"
            "  3    finished with errors: the world was written, but the log has errors\n"
            "       (resources that could not be extracted, no visibility data, ...)\n"
            "  130  interrupted by Ctrl-C (SIGINT); 143 by SIGTERM, 129 by SIGHUP\n";
    return text;
}

bool readWorkerCount(const std::string& text, int& out)
{
    // Refuses signs, spaces and trailing letters up front, so each digit below is worth 0 to 9.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // The value decides, not the number of digits ("01024" is 1024); past the
    // bound the digits are not read further, so no count overflows.
    int value = 0;
    for (const char digit : text) {
        value = value * 10 + (digit - '0');
        // Tested after every digit: "2000" goes 2, 20, 200, 2000 and stops. The value is thus at
        // most kMaxWorkers before the next multiplication.
        if (value > kMaxWorkers)
            return false;
    }
    // Reached with zero only, such as "0" or "000".
    if (value < 1)
        return false;
    out = value;
    return true;
}

// Runs once in runCommandLine, before a mode is chosen, and again for each job of a batch. The
// batch ignores the returned text because the first call has already stopped the program on a bad
// number.
std::string applyOptions(const CliOptions& options, ConversionJob& job)
{
    // Each row holds a pointer to the job member it controls, so one loop sets any option. Going
    // in command-line order makes the last flag win: "--textures --no-textures" stores 1, then 0.
    for (const auto& [row, value] : options.flags)
        job.*(row->flag) = value;
    if (options.primaryPack)
        job.primaryPackName = *options.primaryPack;
    // The flags and the pack name are already in the job by now and stay there when a number is
    // refused.
    const std::optional<NumberRefusal> refusal =
        readNumberFields(job, {options.clusters, options.scale, options.gamma});
    if (!refusal)
        return {};
    // Whatever is neither Clusters nor Scale is reported as --gamma, so a new number field needs
    // its own case here.
    const char* option = refusal->field == NumberField::Clusters ? "--clusters"
                         : refusal->field == NumberField::Scale  ? "--scale"
                                                                 : "--gamma";
    return std::string(option) + ": " + refusal->check.message;
}

} // namespace brushlight
