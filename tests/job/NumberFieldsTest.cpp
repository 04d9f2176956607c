// The number fields as a user types them: whole texts only, finite values,
// the ranges of each field, and the clamped cluster count's warning.

#include "job/ConversionJob.h"
#include "job/NumberFields.h"

#include <gtest/gtest.h>

#include <limits>

namespace brushlight {
namespace {

// Runs checkNumber on one text at a time. An accepted text must give the exact value and no
// warning; a refused one must give a message with a fixed first line and the reason after it.
TEST(NumberFieldsTest, TextsAreTakenOnlyWhenTheyAreOneNumberInRange)
{
    struct Case {
        NumberField field;
        const char* text;
        double value;       // when accepted
        const char* reason; // when refused: the second line of the message
    };
    // Spaces around the number and a single plus sign are accepted. Clusters must be written as a
    // whole number, so "3e2" is refused although it equals 300. For Scale, "1e39" is finite as a
    // double but beyond the largest float, about 3.4e38, while "1e309" is too large even for a
    // double. "1e-400" is too small for a double and is reported as below the minimum. In "0x10"
    // the number ends after the 0.
    const Case cases[] = {
        {NumberField::Clusters, "32", 32, nullptr},
        {NumberField::Clusters, " +7 ", 7, nullptr},
        {NumberField::Clusters, "1", 1, nullptr},
        {NumberField::Clusters, "0", 0, "'0' is below 1"},
        {NumberField::Clusters, "-4", 0, "'-4' is below 1"},
        {NumberField::Clusters, "-99999999999999999999", 0, "is below 1"},
        {NumberField::Clusters, "3.5", 0, "'3.5' is not a whole number"},
        {NumberField::Clusters, "3e2", 0, "is not a whole number"},
        {NumberField::Clusters, "x", 0, "'x' is not a number"},
        {NumberField::Clusters, "", 0, "'' is not a number"},
        {NumberField::Scale, "0.05", 0.05f, nullptr},
        {NumberField::Scale, "5e-2", 0.05f, nullptr},
        {NumberField::Scale, "0.000001", 1e-6f, nullptr},
        {NumberField::Scale, "1e30", 1e30f, nullptr},
        {NumberField::Scale, "0.05abc", 0, "'0.05abc' has characters after the number"},
        {NumberField::Scale, "0", 0, "'0' is below 0.000001"},
        {NumberField::Scale, "0.0000005", 0, "is below 0.000001"},
        {NumberField::Scale, "-1", 0, "is below 0.000001"},
        {NumberField::Scale, "1e-400", 0, "is below 0.000001"},
        {NumberField::Scale, "1e309", 0, "'1e309' is not a finite number"},
        {NumberField::Scale, "inf", 0, "is not a finite number"},
        {NumberField::Scale, "nan", 0, "is not a finite number"},
        {NumberField::Scale, "1e39", 0, "'1e39' is too large"},
        {NumberField::Scale, "0x10", 0, "has characters after the number"},
        {NumberField::Scale, "abc", 0, "'abc' is not a number"},
        {NumberField::Scale, "++1", 0, "is not a number"},
        {NumberField::Gamma, "3", 3, nullptr},
        {NumberField::Gamma, "0", 0, nullptr},
        {NumberField::Gamma, "-0", 0, nullptr},
        {NumberField::Gamma, "1.5\t", 1.5, nullptr},
        {NumberField::Gamma, "-1", 0, "'-1' is below 0"},
        {NumberField::Gamma, "-1e-50", 0, "is below 0"},
        {NumberField::Gamma, "2,5", 0, "has characters after the number"},
        {NumberField::Gamma, "-inf", 0, "is not a finite number"},
    };
    for (const Case& c : cases) {
        const NumberCheck check = checkNumber(c.field, c.text);
        if (c.reason) {
            EXPECT_FALSE(check.valid) << c.text;
            // rfind with position 0 can match just at the start, so this checks that the message
            // begins with the fixed line.
            EXPECT_EQ(check.message.rfind("Please enter a positive number\n", 0), 0u) << check.message;
            EXPECT_NE(check.message.find(c.reason), std::string::npos) << c.text << ": " << check.message;
        } else {
            EXPECT_TRUE(check.valid) << c.text << ": " << check.message;
            // An exact comparison: for "0.05" the expected value is 0.05f, so the result must
            // already be rounded to float.
            EXPECT_EQ(check.value, c.value) << c.text;
            EXPECT_EQ(check.warning, "") << c.text;
        }
    }
}

TEST(NumberFieldsTest, ACountBeyondTheLargestIsClampedWithAWarning)
{
    const NumberCheck check = checkNumber(NumberField::Clusters, "99999999999");
    ASSERT_TRUE(check.valid);
    EXPECT_EQ(check.value, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(check.warning, "Clusters 99999999999 is more than can be counted; 2147483647 is used");

    ConversionJob job;
    // Needed because the cluster text is read just when visibility is on.
    job.doVisibility = 1;
    // The texts are given in the order clusters, scale, gamma. An empty result means that none was
    // refused; the clamping is reported through the job's log instead.
    EXPECT_FALSE(readNumberFields(job, {"99999999999", "0.1", "2"}));
    EXPECT_EQ(job.clusters, 2147483647);
    const auto entries = job.log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, 'w');
    EXPECT_EQ(entries[0].text, check.warning);
}

TEST(NumberFieldsTest, FieldsAreReadInOrderUpToTheFirstRefusedOne)
{
    ConversionJob job;
    job.doVisibility = 0;
    // With visibility off the cluster count is not read at all.
    const auto refusal = readNumberFields(job, {"junk", "0.5", "-1"});
    ASSERT_TRUE(refusal);
    // "junk" is skipped, 0.5 is accepted and -1 is refused. The scale read before the refusal
    // stays in the job, while gamma keeps its default.
    EXPECT_EQ(refusal->field, NumberField::Gamma);
    EXPECT_EQ(job.clusters, 32);
    EXPECT_EQ(job.scale, 0.5f);
    EXPECT_EQ(job.gamma, 3.0f);

    // With visibility on, the cluster text is read first, so its refusal is returned and the scale
    // stays at 0.5.
    job.doVisibility = 1;
    const auto first = readNumberFields(job, {"junk", "x", "x"});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->field, NumberField::Clusters);

    // A field not given keeps the job's value.
    EXPECT_FALSE(readNumberFields(job, {std::nullopt, std::nullopt, "0"}));
    EXPECT_EQ(job.scale, 0.5f);
    EXPECT_EQ(job.gamma, 0.0f);
}

} // namespace
} // namespace brushlight
