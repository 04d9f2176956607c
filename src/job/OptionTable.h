#pragma once
// The option table: one row per option flag, in table order, with everything
// the front ends show of it. The desktop program makes its check boxes and
// menu items from the control ids and captions, the settings store names its
// values by the value names, and the command line takes its flag names and
// help text from the same rows, so an option is described in one place.

#include "job/ConversionOptions.h"

#include <cstdint>
#include <span>

namespace brushlight {

// One row: the settings value name, the control that shows the flag and the
// control's caption ("&" marks its keyboard letter), the command line's flag
// name (--<name> and --no-<name>), the default and the flag itself.
struct OptionRow {
    const char* name;
    int controlId;
    const char* caption;
    const char* commandLineName;
    std::uint8_t defaultValue;
    std::uint8_t ConversionOptions::*flag;
};

// The rows in table order (the sixteen of the original program, then the X3D world's two and the glTF file's two) (the end row with control id 0 is not included).
std::span<const OptionRow> optionTable();
// The option row for a value name, or null.
const OptionRow* findOption(const char* name);

} // namespace brushlight
