/*
 * Supplies four hand-written entity texts, from ordinary map entities to stray tokens, repeated
 * keys in other letter case, braces inside quotes and values that are not plain numbers.
 */
#include "support/EntitySeeds.h"

namespace brushlight::test {

std::vector<std::string> entitySeeds()
{
    using namespace std::string_literals;
    // The s suffix takes each literal at its full length, so the NUL near the end of the third
    // text and the whitespace after it stay in the seed.
    return {
        "{\n\"classname\" \"worldspawn\"\n\"message\" \"The Outer Base\"\n\"sky\" \"unit1_\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"-64 128 24\"\n\"angle\" \"90\"\n}\n"
        "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 0 24\"\n\"angle\" \"-1\"\n}\n"s,
        "{\"classname\" \"func_door\" \"model\" \"*1\" \"angle\" \"-2\" \"spawnflags\" \"2049\" "
        "\"target\" \"t1\"}{\"classname\" \"trigger_relay\" \"targetname\" \"t1\" \"target\" \"t2\"}"
        "{\"origin\" \"1 2 3\"}{\"classname\" \"monster_soldier\" \"origin\" \"1 2\"}"s,
        "\"stray\" {\"CLASSNAME\" \"a{b}c\" \"classname\" \"misc_model\" \"model\" \"models/box.md2\" "
        "\"angle\" \"abc\" \"spawnflags\" \"letters\" \"message\" \"}\"}\0 \r\n\t"s,
        "{\"classname\" \"func_train\" \"model\" \"*0\" \"origin\" \" -0  0x10 1e3\" \"Spawnflags\" \"-00\"}"
        "{\"classname\" \"\" \"\" \"\"}"s,
    };
}

} // namespace brushlight::test
