#pragma once
// ConversionOptions: what the user chose for one conversion, as plain values:
// the option flags of the option table, the numbers and the file
// names. The front ends fill them (from the settings store and the dialog, or
// from the command line); a copy describes the same conversion.

#include <cstdint>
#include <string>

namespace brushlight {

struct ConversionOptions {
    // The flags take the option table's defaults.
    ConversionOptions();

    // The option flags, in record order.
    std::uint8_t doTextures = 0;
    std::uint8_t doBackground = 0;
    std::uint8_t doSounds = 0;
    std::uint8_t doStaticSnds = 0;
    std::uint8_t doAnimSnds = 0;
    std::uint8_t doModelSnds = 0;
    std::uint8_t doStereoSnd = 0;
    std::uint8_t doSubmodels = 0;
    std::uint8_t doOverwrite = 0;
    std::uint8_t doAnimation = 0;
    std::uint8_t doEffects = 0;
    std::uint8_t doMessages = 0;
    std::uint8_t doCrossLevel = 0;
    std::uint8_t doOptfaces = 0;
    std::uint8_t doVisibility = 0;
    std::uint8_t doCompress = 0;
    // Not an option-table flag: a web page beside the world (NAME.html, with
    // the X_ITE files it loads) once the run has succeeded.
    std::uint8_t doWebPage = 0;
    // Option-table flags after the sixteen: an X3D world beside the VRML one
    // (NAME.x3dv) with the map's own light as lightmaps, and that light
    // doubled (the brightness later engines give it).
    std::uint8_t doX3d = 0;
    std::uint8_t doOverbright = 0;
    // A binary glTF file beside the world (NAME.glb): geometry, textures, the
    // map's light and the entities, for modelling tools and game engines.
    std::uint8_t doGlb = 0;
    // That file (written with this alone too) with the light multiplied into
    // the base colour textures of its lit faces instead of a lightmap slot.
    std::uint8_t doGlbBaked = 0;

    // Whether the run writes the glTF file.
    bool writesGlb() const noexcept { return doGlb || doGlbBaked; }

    std::int32_t clusters = 32;
    float scale = 0.05f;
    float gamma = 3.0f;

    std::string inputFileName;
    std::string outputFileName;
    std::string primaryPackName;
    std::string autoOutputName;
    std::string mruBsp;
};

} // namespace brushlight
