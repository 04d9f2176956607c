#pragma once
// The three number fields of a conversion (cluster count, scale, gamma), read
// from the text a user typed, the same way by every front end. A text is taken
// only when it is one whole number and nothing else (blanks around it aside):
// "3.5" is no cluster count, "0.05abc" no scale, "inf" or "1e309" no number at
// all. A value that can be used only after clamping is clamped, with a warning
// that names the value used.
//
//   NumberCheck c = checkNumber(NumberField::Scale, text);
//   if (!c.valid) show c.message;             // "Please enter a positive number\n..."
//   else { use c.value; if (!c.warning.empty()) log c.warning; }

#include <optional>
#include <string>
#include <string_view>

namespace brushlight {

class ConversionJob;

enum class NumberField { Clusters, Scale, Gamma };

// The refusal every field shows; the reason follows on a second line.
inline constexpr const char* kNumberRefusedText = "Please enter a positive number";

struct NumberCheck {
    bool valid = false;
    // The value to use: a whole number for clusters (at least 1), a float value
    // for scale (at least 0.000001) and gamma (at least 0).
    double value = 0;
    // When refused: kNumberRefusedText, a line feed and why ("'3.5' is not a whole number").
    std::string message;
    // When the value was clamped: what was typed and the value used instead.
    std::string warning;
};

NumberCheck checkNumber(NumberField field, std::string_view text);

// The texts of the fields a front end has (none: the job's value stays).
struct NumberTexts {
    std::optional<std::string> clusters;
    std::optional<std::string> scale;
    std::optional<std::string> gamma;
};

// The first field a text was refused for, with its check.
struct NumberRefusal {
    NumberField field;
    NumberCheck check;
};

// Checks the texts in the order clusters (only while doVisibility is on; with
// it off the job keeps its count), scale, gamma, and stores each valid value
// in the job, a clamping warning as a warning entry of the job's log. Stops at
// the first refused text and returns it; the values stored before it stay.
std::optional<NumberRefusal> readNumberFields(ConversionJob& job, const NumberTexts& texts);

} // namespace brushlight
