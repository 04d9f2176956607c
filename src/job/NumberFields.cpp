/*
 * Turns typed text into checked numbers and stores them in the job. checkNumber trims the text and
 * hands it to the integer or the real check; both parse through parseWhole, which refuses anything
 * but one complete number, and then apply their own limits. readNumberFields runs this field by
 * field and is the only function here that changes the job or its log.
 */
#include "job/NumberFields.h"

#include "job/ConversionJob.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace brushlight {

namespace {

constexpr float kScaleMinimum = 1e-6f;
constexpr std::int32_t kClustersMaximum = std::numeric_limits<std::int32_t>::max();

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

NumberCheck refused(std::string_view text, const char* reason)
{
    NumberCheck check;
    check.message = std::string(kNumberRefusedText) + "\n'" + std::string(text) + "' " + reason;
    return check;
}

NumberCheck accepted(double value)
{
    NumberCheck check;
    check.valid = true;
    check.value = value;
    return check;
}

// One number filling the whole (trimmed) text: from_chars takes no "+" and no
// blanks, so both are handled here. Returns a refusal, or nothing with value set.
template <typename T>
std::optional<NumberCheck> parseWhole(std::string_view text, T& value, bool& outOfRange)
{
    std::string_view body = text;
    // A plus sign is dropped only when no minus follows: "+5" is read as 5, but "+-5" keeps its
    // plus and is refused, as is a lone "+".
    if (body.size() > 1 && body.front() == '+' && body[1] != '-')
        body.remove_prefix(1);
    const char* end = body.data() + body.size();
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<T>)
        result = std::from_chars(body.data(), end, value, std::chars_format::general);
    else
        result = std::from_chars(body.data(), end, value);
    // An end pointer still at the start means that no number was recognised at all.
    if (result.ptr == body.data())
        return refused(text, "is not a number");
    // For an integer, "3.5" stops at the point with 3 read, so the rest of the text is what gives
    // it away.
    if (result.ptr != end)
        return refused(text, std::is_floating_point_v<T> ? "has characters after the number"
                                                         : "is not a whole number");
    // An out-of-range number still moves the end pointer past its digits, so the checks above hold
    // for it too, but value is left unchanged. The caller must look at this flag before it uses
    // value.
    outOfRange = result.ec == std::errc::result_out_of_range;
    return std::nullopt;
}

NumberCheck checkClusters(std::string_view text)
{
    std::int64_t value = 0;
    bool outOfRange = false;
    if (auto refusal = parseWhole(text, value, outOfRange))
        return *refusal;
    // The sign is taken from the text because value stays 0 when the number is out of range;
    // without it, a minus sign with thirty digits would be clamped to the maximum instead of
    // refused.
    const bool negative = text.front() == '-';
    if (negative || (!outOfRange && value < 1))
        return refused(text, "is below 1");
    // 3000000000 fits the 64-bit value but not the job's 32-bit count, so 2147483647 is used with
    // a warning.
    if (outOfRange || value > kClustersMaximum) {
        NumberCheck check = accepted(kClustersMaximum);
        check.warning = "Clusters " + std::string(text) + " is more than can be counted; "
                        + std::to_string(kClustersMaximum) + " is used";
        return check;
    }
    return accepted(static_cast<double>(value));
}

NumberCheck checkReal(std::string_view text, float minimum, const char* belowMinimum)
{
    double value = 0;
    bool outOfRange = false;
    if (auto refusal = parseWhole(text, value, outOfRange))
        return *refusal;
    // Out of range is either too large for a double (1e309) or so small that
    // it is below every minimum; strtod tells the two apart.
    if (outOfRange)
        value = std::strtod(std::string(text).c_str(), nullptr);
    // from_chars accepts "inf" and "nan" as numbers, so they get this far and are refused here,
    // together with the infinity strtod gives for 1e309.
    if (!std::isfinite(value) || std::fabs(value) == HUGE_VAL)
        return refused(text, "is not a finite number");
    // This must come before the conversion to float: 1e39 is a valid double, but converting a
    // value beyond the float range is undefined.
    if (std::fabs(value) > std::numeric_limits<float>::max())
        return refused(text, "is too large");
    // The minimum is compared after rounding to float, so a typed 0.000001 equals kScaleMinimum
    // and passes. The sign is tested on the double, because a tiny negative such as -1e-50 rounds
    // to a float zero that is not below 0.
    const float single = static_cast<float>(value);
    if (value < 0 || single < minimum)
        return refused(text, belowMinimum);
    return accepted(single == 0.0f ? 0.0 : static_cast<double>(single)); // "-0" is 0
}

} // namespace

NumberCheck checkNumber(NumberField field, std::string_view typed)
{
    const std::string_view text = trimmed(typed);
    // Blank text is refused here, quoted as typed because nothing is left of it after trimming.
    if (text.empty())
        return refused(typed, "is not a number");
    switch (field) {
    case NumberField::Clusters:
        return checkClusters(text);
    case NumberField::Scale:
        return checkReal(text, kScaleMinimum, "is below 0.000001");
    case NumberField::Gamma:
        return checkReal(text, 0.0f, "is below 0");
    }
    return refused(text, "is not a number");
}

std::optional<NumberRefusal> readNumberFields(ConversionJob& job, const NumberTexts& texts)
{
    struct Row {
        NumberField field;
        const std::optional<std::string>& text;
        bool read;
    };
    // With doVisibility off the cluster text is not even checked, so an invalid one cannot stop
    // the run.
    const Row rows[] = {
        {NumberField::Clusters, texts.clusters, job.doVisibility != 0},
        {NumberField::Scale, texts.scale, true},
        {NumberField::Gamma, texts.gamma, true},
    };
    for (const Row& row : rows) {
        if (!row.text || !row.read)
            continue;
        NumberCheck check = checkNumber(row.field, *row.text);
        if (!check.valid)
            return NumberRefusal{row.field, std::move(check)};
        // The casts cannot overflow: checkNumber has already limited clusters to the 32-bit range
        // and rounded the other two to float values.
        if (row.field == NumberField::Clusters)
            job.clusters = static_cast<std::int32_t>(check.value);
        else if (row.field == NumberField::Scale)
            job.scale = static_cast<float>(check.value);
        else
            job.gamma = static_cast<float>(check.value);
        if (!check.warning.empty())
            job.log.beginEntry(kWarning).appendText(check.warning);
    }
    return std::nullopt;
}

} // namespace brushlight
