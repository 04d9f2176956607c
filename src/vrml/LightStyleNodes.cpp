/*
 * Collects two lists while the world's geometry is written, one of MultiTextures that draw a
 * style's layer and one of nodes that switch a style, and joins them by style number in finish.
 * Nothing is matched before then, so finish has to come after the last addLayerNode and addSwitch,
 * in whatever order those came. The animated styles drawn share a single clock node, while a
 * switch drives its layers directly.
 */
#include "vrml/LightStyleNodes.h"

#include "light/LightStyles.h"
#include "light/LightTable.h"
#include "vrml/EmbeddedProtos.h"
#include "vrml/ProtoText.h"
#include "vrml/VrmlWriter.h"

#include <algorithm>

namespace brushlight {

namespace {

// The clock's eventOuts, style by style from 1 (route names outlive the writer).
constexpr const char* kLevelEvents[kLastAnimatedStyle] = {"level1", "level2", "level3", "level4", "level5", "level6",
                                                          "level7", "level8", "level9", "level10", "level11"};
constexpr const char* kModeEvents[kLastAnimatedStyle] = {"mode1", "mode2", "mode3", "mode4", "mode5", "mode6",
                                                         "mode7", "mode8", "mode9", "mode10", "mode11"};

bool isAnimated(std::int32_t style) { return lightStylePattern(style) != nullptr; }

} // namespace

void writeLightStylesProto(VrmlWriter& writer) { writeProtoText(writer, kLightStylesProto); }

const char* LightStyleNodes::layerMode(std::int32_t style) const noexcept
{
    return !isAnimated(style) && light_.bakedLevel(style) > 0.0f ? "SUBTRACT,MODULATE" : "ADD,MODULATE";
}

void LightStyleNodes::addLayerNode(std::int32_t style, std::int32_t multiTextureId)
{
    layerNodes_.push_back({style, multiTextureId});
}

void LightStyleNodes::addSwitch(std::int32_t style, std::int32_t nodeId)
{
    switches_.push_back({style, nodeId});
}

void LightStyleNodes::finish(VrmlWriter& writer)
{
    // The last animated style drawn; 0 (no animated style) needs no clock.
    std::int32_t lastStyle = 0;
    for (const Link& l : layerNodes_)
        if (isAnimated(l.style))
            lastStyle = std::max(lastStyle, l.style);
    if (lastStyle > 0) {
        // The patterns of the styles drawn, "" for the others.
        writer.requireProto(writeLightStylesProto);
        const std::int32_t clockId = writer.newNodeId();
        writer.defName(clockId).putText("LightStyles {\npatterns [\n");
        // Each string's place in the list is its style number, so there can be no gaps: with
        // styles 2 and 5 drawn, lastStyle is 5 and six strings are written, those at 0, 1, 3 and 4
        // empty.
        for (std::int32_t style = 0; style <= lastStyle; ++style) {
            const bool drawn = std::any_of(layerNodes_.begin(), layerNodes_.end(),
                                           [&](const Link& l) { return l.style == style; });
            writer.putString(drawn && isAnimated(style) ? lightStylePattern(style) : "");
            writer.putText(style < lastStyle ? ",\n" : "\n");
        }
        writer.putText("]\n}\n");
        for (const Link& l : layerNodes_)
            if (isAnimated(l.style)) {
                // The event tables begin at style 1, hence the - 1: style 3 finds "level3" at
                // index 2.
                writer.addRoute(clockId, l.nodeId, kLevelEvents[l.style - 1], "color");
                writer.addRoute(clockId, l.nodeId, kModeEvents[l.style - 1], "mode");
            }
    }
    // A switch whose style no layer node has gets no route; two switches and three layer nodes of
    // one style get six. Only color is routed here, so the mode stays as layerMode chose it.
    for (const Link& from : switches_)
        for (const Link& to : layerNodes_)
            if (to.style == from.style)
                writer.addRoute(from.nodeId, to.nodeId, "level", "color");
}

} // namespace brushlight
