#pragma once
// LightStyleNodes: the changing light of an animated X3D world. Each Shape
// whose faces have a style drawn as its own layer (see LightTable) gets a
// MultiTexture of four stages (three without a wall texture):
//
//   layer             the style's layer of the page
//   layer, FACTOR     times `color`: how far the style is from its level in the page
//   page, ADD/SUBTRACT  the page's static light plus or minus that
//   wall, MODULATE    times the wall texture
//
// so the light drawn is the page's plus (level - baked level) x layer, the
// sum over the face's slots of block x level. `color` starts black: a viewer
// that runs no scripts draws the static light. The geometry writer registers
// each such MultiTexture, a switchable light entity the node that switches
// its style; finish writes the clock of the animated styles (a LightStyles
// PROTO) and routes every style's source to its MultiTextures.

#include <cstdint>
#include <vector>

namespace brushlight {

class LightTable;
class VrmlWriter;

// The LightStyles PROTO declaration (through requireProto).
void writeLightStylesProto(VrmlWriter& writer);

class LightStyleNodes {
public:
    explicit LightStyleNodes(const LightTable& light) : light_(light) {}

    const LightTable& light() const noexcept { return light_; }
    // The stage that adds the layer to the page's light: a switchable style
    // lit in the pages can only go darker ("SUBTRACT"); every other starts
    // adding ("ADD"; the clock switches an animated style's stage as it goes).
    // The stage keeps the alpha ("...,MODULATE"): a subtracted alpha of 0
    // would make the Shape see-through in a viewer that blends it (view3dscene
    // blends Shapes whose wall texture is a GIF).
    const char* layerMode(std::int32_t style) const noexcept;

    void addLayerNode(std::int32_t style, std::int32_t multiTextureId);
    // A node with an eventOut SFColor "level" that switches style.
    void addSwitch(std::int32_t style, std::int32_t nodeId);

    // Writes the clock when an animated style has a layer node and queues
    // the routes to every layer node.
    void finish(VrmlWriter& writer);

private:
    struct Link {
        std::int32_t style;
        std::int32_t nodeId;
    };
    const LightTable& light_;
    std::vector<Link> layerNodes_;
    std::vector<Link> switches_;
};

} // namespace brushlight
