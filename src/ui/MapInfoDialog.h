#pragma once
// The map information dialog: the map's statistics in a two-column table and
// its plan preview, with the plane and the marker layers to show. It only
// reads the map.

#include <QDialog>

namespace brushlight {

class MapModel;
class PlanPreview;
class UserInterface;

class MapInfoDialog final : public QDialog {
    Q_OBJECT
public:
    // A failure while counting is shown through ui; the dialog then has no rows
    // and filled() is false.
    MapInfoDialog(const MapModel& map, UserInterface& ui, QWidget* parent = nullptr);

    bool filled() const noexcept { return filled_; }
    PlanPreview* preview() const noexcept { return preview_; }

private:
    PlanPreview* preview_ = nullptr;
    bool filled_ = false;
};

// Runs the dialog modally for a loaded map (not at all when counting failed).
void showMapInfoDialog(const MapModel& map, UserInterface& ui, QWidget* parent);

} // namespace brushlight
