#pragma once
// PlanPreview: a wire-frame plan of a map, every BSP edge projected onto the
// x-y, x-z or y-z plane, with optional coloured marks for submodels, player
// starts, lights, monsters, items and secrets on black. Each layer is drawn
// once per plane and size and kept; painting only lays the kept layers on
// top of each other, so switching planes and layers is immediate.

#include <QImage>
#include <QWidget>

#include <array>

namespace brushlight {

class MapModel;

class PlanPreview final : public QWidget {
    Q_OBJECT
public:
    enum Layer { kEdges, kSubmodels, kViewpoints, kLights, kMonsters, kItems, kSecrets, kLayerCount };

    explicit PlanPreview(const MapModel& map, QWidget* parent = nullptr);

    int projection() const noexcept { return projection_; }
    void setProjection(int projection); // 0 = x-y, 1 = x-z, 2 = y-z
    bool layerShown(int layer) const noexcept { return (layerMask_ >> layer) & 1u; }
    void setLayerShown(int layer, bool shown);

    // The plan as painted, for the given size: black, then every shown layer.
    QImage render(QSize size);
    // How many layer images were drawn so far (the cache's misses).
    int drawnLayers() const noexcept { return drawnLayers_; }

    QSize sizeHint() const override { return {256, 256}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Projection {
        int u, v;
        double scale, offsetU, offsetV;
    };
    Projection projectionFor(int projection, QSize size) const;
    const QImage& layerImage(int layer, QSize size);
    void drawLayer(QImage& image, int layer, const Projection& p) const;

    const MapModel& map_;
    unsigned layerMask_ = 1u;
    int projection_ = 0;
    QSize cachedSize_;
    std::array<QImage, 3 * kLayerCount> layers_;
    int drawnLayers_ = 0;
};

} // namespace brushlight
