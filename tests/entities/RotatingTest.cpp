#include "entities/Rotating.h"

#include "MoverTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brushlight {
namespace {

using test::BspBuilder;
using test::EntityTestMap;
using test::animatedWorld;
using test::instanceFields;

TEST(RotatingTest, TurnsAboutItsOriginFromLoadOrInput)
{
    // Stored around its origin point, as a compiler leaves a rotating brush.
    BspBuilder b;
    b.room({-256, -256, 0}, {256, 256, 128}, "e1u1/floor1_3");
    b.submodel({b.brush({-16, -16, -16}, {16, 16, 16}, "e1u1/fan1")});
    struct Case {
        const char* keys;
        const char* expected;
    };
    const Case cases[] = {
        {R"("speed" "90" "spawnflags" "1")",
         "cycle 4\nrange [-0 1 -0 0, -0 1 -0 1.5708, -0 1 -0 3.1416, -0 1 -0 4.7124, -0 1 -0 6.2832]\n"},
        {R"("spawnflags" "0")",
         "disabled 1\ncycle 3.6\nrange [-0 1 -0 0, -0 1 -0 1.5708, -0 1 -0 3.1416, -0 1 -0 4.7124, -0 1 -0 6.2832]\n"},
        // Reverse about map x: the axis is map -x, VRML +z.
        {R"("spawnflags" "7")",
         "cycle 3.6\nrange [-0 0 1 0, -0 0 1 1.5708, -0 0 1 3.1416, -0 0 1 4.7124, -0 0 1 6.2832]\n"},
        {R"("spawnflags" "9")",
         "cycle 3.6\nrange [-1 0 -0 0, -1 0 -0 1.5708, -1 0 -0 3.1416, -1 0 -0 4.7124, -1 0 -0 6.2832]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EntityTestMap map(std::string(R"({"classname" "func_rotating" "model" "*1" "origin" "100 50 64" )") + c.keys
                              + "}",
                          b);
        const std::string text = animatedWorld(map);
        // The centre: the submodel's origin point, moved to the entity's origin.
        EXPECT_EQ(instanceFields(text, "Rotating {\t#"),
                  std::string("Rotating {\t# submodel 1\ncenter -50 64 -100\n") + c.expected);
        // Its geometry stands there too: map x 16 + 100 is VRML z -116.
        EXPECT_NE(text.find("-116"), std::string::npos) << text;
        EXPECT_EQ(map.logTexts('i'), std::vector<std::string>{"Map animation imported: 1 rotating."});
    }
}

} // namespace
} // namespace brushlight
