#include "vrml/VrmlNames.h"

#include <gtest/gtest.h>

namespace brushlight {
namespace {

// Target names become DEF names and level-change URL fragments through this one function.
TEST(VrmlNamesTest, MapNamesBecomeValidIdentifiers)
{
    struct Case {
        std::string name;
        const char* id;
    };
    const Case cases[] = {
        {"e1m1", "e1m1"},
        {"start_2-b+c", "start_2-b+c"}, // digits, "-" and "+" are fine after the first character
        {"2nd", "_2nd"},
        {"-x", "_x"},
        {"+x", "_x"},
        {"a b.c,d#e'f\"g[h]i{j}k\\l", "a_b_c_d_e_f_g_h_i_j_k_l"},
        {std::string("t\tab\x7F\xE9", 6), "t_ab__"},
        {"", "_"},
        {"TO", "_TO"},
        {"USE", "_USE"},
        {"To", "To"},
        {"L1", "_L1"}, // the writer's own node names stay the writer's
        {"L12x", "L12x"},
        {"L", "L"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vrmlIdentifier(c.name), c.id) << c.name;
}

} // namespace
} // namespace brushlight
