#include "entities/StaticSubmodel.h"

#include "EntityTestMap.h"

#include <gtest/gtest.h>

#include <string>

namespace brushlight {
namespace {

using test::BspBuilder;
using test::EntityTestMap;

// A room (the world) and one door brush 64 x 8 x 96 at the map origin, submodel 1.
BspBuilder doorMap()
{
    BspBuilder b;
    b.room({-256, -256, 0}, {256, 256, 128}, "e1u1/floor1_3");
    b.submodel({b.brush({0, 0, 0}, {64, 8, 96}, "e1u1/door1")});
    return b;
}

TEST(StaticSubmodelTest, BrushEntityBecomesAGroupOfItsGeometry)
{
    EntityTestMap map(R"({"classname" "func_door" "model" "*1"})", doorMap());
    map.job.doSubmodels = 1;
    const std::string text = map.convert();

    const std::string head = "Group {\t# submodel 1\n\tchildren [\n";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_NE(text.find("Shape {"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\t]\n}\n")) << text;
    EXPECT_TRUE(map.logTexts('w').empty());
    // The door's corners, unshifted: map x 0 and 64 are VRML z -0 and -64.
    EXPECT_NE(text.find("-64"), std::string::npos) << text;
}

TEST(StaticSubmodelTest, ClassWithoutAnimatedConverterIsWarnedAbout)
{
    EntityTestMap map(R"({"classname" "func_door_secret" "model" "*1"})", doorMap());
    map.job.doSubmodels = 1;
    map.job.doAnimation = 1;
    const std::string text = map.convert();
    EXPECT_TRUE(text.starts_with("Group {\t# submodel 1\n")) << text;
    EXPECT_EQ(map.logTexts('w'), std::vector<std::string>{"Model 1: entity function 'func_door_secret' is not supported."});
}

// Rotating classes keep their geometry around their origin point; the group
// puts it back at the entity's origin, and what follows is unshifted.
TEST(StaticSubmodelTest, RotatingClassesAreMovedToTheirOrigin)
{
    BspBuilder b = doorMap();
    b.submodel({b.brush({200, 0, 0}, {232, 8, 8}, "e1u1/door1")});
    EntityTestMap map(R"({"classname" "func_wall" "model" "*2" "origin" "100 0 0"})"
                      R"({"classname" "func_door_rotating" "model" "*1" "origin" "100 0 0"})",
                      b);
    map.job.doSubmodels = 1;
    const std::string text = map.convert();
    const std::size_t second = text.find("Group {\t# submodel 2\n");
    ASSERT_NE(second, std::string::npos) << text;
    // Door: map x 0 .. 64 moved by 100 becomes VRML z -100 .. -164.
    EXPECT_NE(text.substr(0, second).find("-164"), std::string::npos) << text;
    // Wall: not a rotating class, written where it is stored (x 232 is z -232).
    EXPECT_NE(text.find("-232", second), std::string::npos) << text;
    EXPECT_EQ(text.find("-332"), std::string::npos) << text;
}

TEST(StaticSubmodelTest, EntityWithoutUsableSubmodelWritesNothing)
{
    for (const char* model : {R"("model" "*9")", R"("model" "*0")", R"("model" "maps/other.bsp")", ""}) {
        SCOPED_TRACE(model);
        EntityTestMap map(std::string(R"({"classname" "func_wall" )") + model + "}", doorMap());
        map.job.doSubmodels = 1;
        EXPECT_EQ(map.convert(), "");
    }
}

} // namespace
} // namespace brushlight
