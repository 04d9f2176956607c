/*
 * Holds the option rows and gives every ConversionOptions its defaults from them. Each row carries
 * a pointer to the member it describes, so code can walk the table and read or set a flag in any
 * options object without naming it. The row order differs from the order of the members in the
 * struct, so a row's index must not be used as a member's position.
 */
#include "job/OptionTable.h"

#include <cstring>

namespace brushlight {

namespace {

// Stored in this order and ended by a row whose control id is 0.
const OptionRow kOptionRows[] = {
    {"doTextures", 1001, "Extract &textures", "textures", 1, &ConversionOptions::doTextures},
    {"doBackground", 1002, "Extract &background", "background", 1, &ConversionOptions::doBackground},
    {"doSounds", 1022, "Extract sou&nds", "sounds", 0, &ConversionOptions::doSounds},
    {"doStaticSnds", 40001, "&Static Sounds", "static-sounds", 0, &ConversionOptions::doStaticSnds},
    {"doAnimSnds", 40002, "&Animated Sounds", "anim-sounds", 1, &ConversionOptions::doAnimSnds},
    {"doModelSnds", 40003, "Sub&model Sounds", "model-sounds", 1, &ConversionOptions::doModelSnds},
    {"doStereoSnd", 40004, "&Enable Stereo", "stereo", 1, &ConversionOptions::doStereoSnd},
    {"doCrossLevel", 40006, "Allow Crosslevel &Jumps", "cross-level", 0, &ConversionOptions::doCrossLevel},
    {"doEffects", 40007, "Import &Effects", "effects", 0, &ConversionOptions::doEffects},
    {"doMessages", 40005, "Import Help &Messages", "messages", 1, &ConversionOptions::doMessages},
    {"doSubmodels", 1017, "Import sub&models", "submodels", 0, &ConversionOptions::doSubmodels},
    {"doOverwrite", 1021, "Always over&write resources", "overwrite", 0, &ConversionOptions::doOverwrite},
    {"doAnimation", 1030, "Enable &animation", "animation", 0, &ConversionOptions::doAnimation},
    {"doOptfaces", 1020, "&Optimize faces", "optimize-faces", 1, &ConversionOptions::doOptfaces},
    {"doVisibility", 1025, "Optimize &visibility", "visibility", 0, &ConversionOptions::doVisibility},
    {"doCompress", 1023, "Comp&ress output VRML file", "compress", 1, &ConversionOptions::doCompress},
    {"doX3d", 1040, "Write an X3D world with the map's &light", "x3d", 0, &ConversionOptions::doX3d},
    {"doOverbright", 1041, "&Double the light (overbright)", "overbright", 0, &ConversionOptions::doOverbright},
    {"doGlb", 1042, "Write a binary glTF &file (.glb)", "glb", 0, &ConversionOptions::doGlb},
    {"doGlbBaked", 1043, "Ba&ke the light into the glTF textures", "glb-baked", 0, &ConversionOptions::doGlbBaked},
    {nullptr, 0, nullptr, nullptr, 0, nullptr},
};

// The end row is subtracted: 21 rows are stored and 20 are handed out.
constexpr std::size_t kOptionCount = sizeof kOptionRows / sizeof kOptionRows[0] - 1;

} // namespace

// The span refers to the static table itself, so it and pointers to its rows stay valid for the
// whole run.
std::span<const OptionRow> optionTable() { return {kOptionRows, kOptionCount}; }

// Matches the settings value name, such as doTextures, with letter case counting; the command line
// name "textures" is not found here. name must not be null.
const OptionRow* findOption(const char* name)
{
    // The control id is tested first, so the end row's null name never reaches strcmp.
    for (const OptionRow* row = kOptionRows; row->controlId != 0; ++row)
        if (std::strcmp(row->name, name) == 0)
            return row;
    return nullptr;
}

ConversionOptions::ConversionOptions()
{
    // The members' own initialisers have run by now, so a flag without a row, such as doWebPage,
    // keeps its 0.
    for (const OptionRow& row : optionTable())
        this->*(row.flag) = row.defaultValue;
}

} // namespace brushlight
