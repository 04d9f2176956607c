/*
 * Draws a flat plan of the map from images cached per projection and layer. paintEvent calls
 * render, which lays the shown layers over black in index order; layerImage supplies each one and
 * calls drawLayer only when its slot is empty. Changing the plane or the layers therefore reuses
 * what is already drawn, while a new size drops every image. The setters ignore numbers out of
 * range, which keeps the later array lookups valid.
 */
#include "ui/PlanPreview.h"

#include "input/Entity.h"
#include "model/MapModel.h"

#include <QApplication>
#include <QPainter>

#include <cstring>

namespace brushlight {

namespace {

// Indexed by layer number, so the order must follow the Layer enumeration.
const QColor kLayerColours[PlanPreview::kLayerCount] = {
    {0, 128, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 0}, {255, 0, 255}, {255, 255, 255},
};

// The axes (0 = x, 1 = y, 2 = z) of each plane, left to right and bottom to top.
constexpr int kAxes[3][2] = {{0, 1}, {0, 2}, {1, 2}};

// Neither pointer may be null.
bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

PlanPreview::PlanPreview(const MapModel& map, QWidget* parent) : QWidget(parent), map_(map)
{
    // paintEvent covers the whole widget with an opaque image, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 64);
}

void PlanPreview::setProjection(int projection)
{
    if (projection >= 0 && projection < 3 && projection != projection_) {
        projection_ = projection;
        update();
    }
}

void PlanPreview::setLayerShown(int layer, bool shown)
{
    if (layer <= kEdges || layer >= kLayerCount)
        return; // the edges are always shown
    // One bit per layer: layer 2 has bit 4, and hiding it turns a mask of 7 into 3.
    const unsigned bit = 1u << layer;
    layerMask_ = shown ? layerMask_ | bit : layerMask_ & ~bit;
    update();
}

// Finds the scale and offsets that fit the map into the image with equal scale on both axes; the
// smaller scale wins and the other axis is centred. Offsets are in map units. A map of 1000 by 500
// in 201 by 201 pixels gives gu 0.2 and gv 0.4, so the scale is 0.2 and offsetV grows by 250,
// which leaves 50 pixels free above and below.
PlanPreview::Projection PlanPreview::projectionFor(int projection, QSize size) const
{
    Projection p{kAxes[projection][0], kAxes[projection][1], 1, 0, 0};
    // A map flat along an axis is drawn as if it were one unit deep there.
    const double ru = std::max<double>(map_.maxs[p.u] - map_.mins[p.u], 1);
    const double rv = std::max<double>(map_.maxs[p.v] - map_.mins[p.v], 1);
    p.offsetU = -map_.mins[p.u];
    p.offsetV = map_.maxs[p.v];
    const double gu = std::max(size.width() - 1, 1) / ru;
    const double gv = std::max(size.height() - 1, 1) / rv;
    if (gu >= gv) {
        p.scale = gv;
        p.offsetU += 0.5 * (gu / gv - 1) * ru; // centred horizontally
    } else {
        p.scale = gu;
        p.offsetV += 0.5 * (gv / gu - 1) * rv; // centred vertically
    }
    return p;
}

void PlanPreview::drawLayer(QImage& image, int layer, const Projection& p) const
{
    QPainter painter(&image);
    painter.setPen(QPen(kLayerColours[layer], 0));
    const QColor colour = kLayerColours[layer];
    // The vertical axis is turned over because image rows count downwards; adding 0.5 before the
    // cast rounds to the nearest pixel.
    const auto point = [&p](const Vec3& at) {
        return QPoint(static_cast<int>((at[p.u] + p.offsetU) * p.scale + 0.5),
                      static_cast<int>(p.scale * (p.offsetV - at[p.v]) + 0.5));
    };
    // The indices come from the map data, so an edge or vertex number out of range skips the line
    // instead of reading past an array.
    const auto edgeLine = [&](std::int32_t edgeIndex) {
        if (edgeIndex < 0 || edgeIndex >= map_.edges.count())
            return;
        const BspEdge& edge = map_.edges[edgeIndex];
        if (edge.v[0] >= map_.vertexes.count() || edge.v[1] >= map_.vertexes.count())
            return;
        painter.drawLine(point(map_.vertexes[edge.v[0]]), point(map_.vertexes[edge.v[1]]));
    };
    const auto block = [&](QPoint at, int dx, int dy, int w, int h) {
        painter.fillRect(at.x() + dx, at.y() + dy, w, h, colour);
    };
    // Two overlapping blocks make a 5 by 5 square without its corners, centred on the point.
    const auto cross = [&](QPoint at) {
        block(at, -2, -1, 5, 3);
        block(at, -1, -2, 3, 5);
    };

    switch (layer) {
    case kEdges:
        for (std::int32_t i = 0; i < map_.edges.count(); ++i)
            edgeLine(i);
        return;
    case kSubmodels:
        // Starts at 1 because model 0 is the world itself, whose edges the edge layer already
        // draws.
        for (std::int32_t m = 1; m < map_.models.count(); ++m) {
            const BspModel& model = map_.models[m];
            for (std::int32_t f = 0; f < model.numfaces; ++f) {
                const std::int32_t faceIndex = model.firstface + f;
                if (faceIndex < 0 || faceIndex >= map_.faces.count())
                    break;
                const BspFace& face = map_.faces[faceIndex];
                for (std::int32_t e = 0; e < face.numedges; ++e) {
                    const std::int32_t slot = face.firstedge + e;
                    if (slot < 0 || slot >= map_.surfedges.count())
                        break;
                    // A negative number means that the face runs along the edge backwards, as the
                    // neighbour sharing it usually does; taking the positive ones avoids drawing
                    // shared edges twice.
                    if (map_.surfedges[slot] > 0)
                        edgeLine(map_.surfedges[slot]);
                }
            }
        }
        return;
    default:
        break;
    }

    for (const Entity& entity : map_.entities()) {
        Vec3 origin;
        const char* name = entity.classname;
        // Selects the entities of the one layer being drawn. A player position with a targetname
        // is left out, and a marked entity without a readable origin is skipped below.
        const bool marked = (layer == kViewpoints && startsWith(name, "info_player_") && !entity.value("targetname"))
            || (layer == kLights && std::strcmp(name, "light") == 0)
            || (layer == kMonsters && startsWith(name, "monster_"))
            || (layer == kItems
                && (startsWith(name, "item_") || startsWith(name, "ammo_") || startsWith(name, "weapon_")
                    || startsWith(name, "misc_")))
            || (layer == kSecrets && std::strcmp(name, "target_secret") == 0);
        if (!marked || !entity.getOrigin(origin))
            continue;
        const QPoint at = point(origin);
        switch (layer) {
        case kViewpoints:
            // The single player start gets the larger cross, so it stands out among the other
            // player positions.
            if (std::strcmp(name, "info_player_start") == 0)
                cross(at);
            else
                block(at, -1, -1, 3, 3);
            break;
        case kLights: block(at, 0, 0, 1, 1); break;
        case kMonsters: block(at, -1, -1, 3, 3); break;
        case kItems:
            // Ammunition is a small plus, a weapon a 3 by 3 block, and the remaining items a
            // single pixel.
            if (startsWith(name, "ammo_")) {
                block(at, -1, 0, 3, 1);
                block(at, 0, -1, 1, 3);
            } else if (startsWith(name, "weapon_")) {
                block(at, -1, -1, 3, 3);
            } else {
                block(at, 0, 0, 1, 1);
            }
            break;
        case kSecrets: cross(at); break;
        default: break;
        }
    }
}

const QImage& PlanPreview::layerImage(int layer, QSize size)
{
    // The cache holds one size at a time; a null image means "not drawn yet".
    if (size != cachedSize_) {
        for (QImage& image : layers_)
            image = QImage();
        cachedSize_ = size;
    }
    // Each projection owns a run of kLayerCount slots: with seven layers, projection 1 and layer 2
    // use slot 9.
    QImage& image = layers_[static_cast<std::size_t>(projection_ * kLayerCount + layer)];
    if (image.isNull()) {
        // Marks in the layer's colour on a transparent ground, so that a later
        // layer replaces the pixels it marks and leaves the others alone.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        drawLayer(image, layer, projectionFor(projection_, size));
        // Counts real drawings, not images taken from the cache.
        ++drawnLayers_;
        QApplication::restoreOverrideCursor();
    }
    return image;
}

// Fills the cache as it goes, so a call with a size other than the widget's makes the next paint
// draw its layers again.
QImage PlanPreview::render(QSize size)
{
    QImage plan(size, QImage::Format_RGB32);
    plan.fill(Qt::black);
    QPainter painter(&plan);
    for (int layer = 0; layer < kLayerCount; ++layer)
        if (layerShown(layer))
            painter.drawImage(0, 0, layerImage(layer, size));
    return plan;
}

void PlanPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, render(size()));
}

} // namespace brushlight
