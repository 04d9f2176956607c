/*
 * Builds the whole map information window in one constructor, then runs it from showMapInfoDialog.
 * The statistics are counted once into a table, while the radio buttons and check boxes take their
 * first state from the plan preview and then drive it through signals. Only the filling of the
 * table is guarded against exceptions: filled_ becomes true when it ends well, and
 * showMapInfoDialog tests that before it opens anything.
 */
#include "ui/MapInfoDialog.h"

#include "base/ErrorText.h"
#include "job/UserInterface.h"
#include "model/MapModel.h"
#include "model/MapStatistics.h"
#include "ui/ShownText.h"
#include "ui/MessageBoxInterface.h"
#include "ui/PlanPreview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace brushlight {

namespace {

// Ties a preview layer to its check box; the ampersand in a caption marks the shortcut key.
struct LayerBox {
    PlanPreview::Layer layer;
    const char* caption;
};

// kEdges has no entry because the preview refuses to hide it. "S&ecrets" uses E since Submodels
// already takes S.
constexpr LayerBox kLayerBoxes[] = {
    {PlanPreview::kSubmodels, "&Submodels"}, {PlanPreview::kViewpoints, "&Viewpoints"},
    {PlanPreview::kLights, "&Light sources"}, {PlanPreview::kMonsters, "&Monsters"},
    {PlanPreview::kItems, "&Items"},          {PlanPreview::kSecrets, "S&ecrets"},
};

// The index is the projection number given to the preview, so the order must match kAxes in
// PlanPreview.cpp: 1 is X_Z here and {0, 2} there.
constexpr const char* kPlanes[] = {"X_Y plane", "X_Z plane", "Y_Z plane"};

// Values up to this many average characters show whole; longer ones are
// shortened in their middle, their tooltip holding them whole.
constexpr int kValueCharacters = 36;

// The statistics: never shorter than all its rows, each as tall as its text
// in the font it has, so that no row is cut and no scroll bar is needed.
class StatisticsTable final : public QTableWidget {
public:
    StatisticsTable() : QTableWidget(0, 2) {}

    // Adds up frame, label column and value column for the width, and frame, header and rows for
    // the height. With an average character of 7 pixels the value column is capped at 252: a text
    // needing 400 gets 252, one needing 120 keeps 120.
    QSize sizeHint() const override
    {
        const int valueWidth = std::min(sizeHintForColumn(1), fontMetrics().averageCharWidth() * kValueCharacters);
        return {2 * frameWidth() + std::max(columnWidth(0), sizeHintForColumn(0)) + valueWidth,
                2 * frameWidth() + horizontalHeader()->sizeHint().height() + verticalHeader()->length()};
    }
    // The minimum equals the wish, so a layout cannot squeeze the table; with both scroll bars
    // off, rows would otherwise be out of reach.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

MapInfoDialog::MapInfoDialog(const MapModel& map, UserInterface& ui, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Map Information"));
    setSizeGripEnabled(true);

    // Created without a parent, like the other widgets here; the layouts hand them to the dialog
    // once they are joined to its main layout.
    auto* table = new StatisticsTable;
    table->setObjectName(QStringLiteral("statistics"));
    table->setHorizontalHeaderLabels({QStringLiteral("Category"), QStringLiteral("Value")});
    table->horizontalHeader()->setSectionsClickable(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row shows whole, without scrolling: the rows are as tall as their
    // text, and the table is as tall as its rows.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setTextElideMode(Qt::ElideMiddle);
    // Counting may throw. The exception ends here, so the rest of the window is still built and
    // the caller learns of the failure from filled().
    try {
        const auto rows = mapStatistics(map);
        table->setRowCount(static_cast<int>(rows.size()));
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            const auto& [label, value] = rows[static_cast<std::size_t>(i)];
            table->setItem(i, 0, new QTableWidgetItem(QString::fromLatin1(label.c_str())));
            // Row 1 is the file name; the title comes decoded, the others are numbers.
            auto* item = new QTableWidgetItem(i == 1 ? pathText(value) : QString::fromStdString(value));
            // The cell may be elided in its middle, so the tooltip carries the full text.
            item->setToolTip(item->text());
            table->setItem(i, 1, item);
        }
        // Set last, so an exception in any row leaves it false.
        filled_ = true;
    } catch (const ErrorText& error) {
        ui.showMessage(error.what(), MessageStyle::Error);
    } catch (...) {
        ui.showMessage(nullptr, MessageStyle::Error);
    }
    // Must follow the filling, because the width comes from the labels; the value column stretches
    // over what is left.
    table->resizeColumnToContents(0);

    preview_ = new PlanPreview(map);
    preview_->setObjectName(QStringLiteral("planPreview"));

    auto* show = new QGroupBox(QStringLiteral("Show"));
    auto* showLayout = new QVBoxLayout(show);
    auto* planes = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(kPlanes[i]));
        radio->setChecked(preview_->projection() == i);
        // The button id is the projection number, which lets idClicked feed setProjection
        // directly.
        planes->addButton(radio, i);
        showLayout->addWidget(radio);
    }
    connect(planes, &QButtonGroup::idClicked, preview_, &PlanPreview::setProjection);
    for (const LayerBox& box : kLayerBoxes) {
        auto* check = new QCheckBox(QString::fromLatin1(box.caption));
        check->setChecked(preview_->layerShown(box.layer));
        // Connected after setChecked, so showing the initial state does not call back into the
        // preview. The layer is captured by value because box is gone when the signal arrives.
        connect(check, &QCheckBox::toggled, preview_, [this, layer = box.layer](bool on) {
            preview_->setLayerShown(layer, on);
        });
        showLayout->addWidget(check);
    }
    showLayout->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Map statistics:")));
    left->addWidget(table, 1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(new QLabel(QStringLiteral("Plan preview:")));
    middle->addWidget(preview_, 1);
    auto* right = new QVBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    // The result of exec is not used, so OK may close the window the same way Escape does.
    connect(ok, &QPushButton::clicked, this, &QDialog::reject);
    right->addWidget(ok);
    right->addWidget(show, 1);

    auto* layout = new QHBoxLayout(this);
    // Spare width is shared equally by the table and the preview; the column of controls has no
    // stretch.
    layout->addLayout(left, 3);
    layout->addLayout(middle, 3);
    layout->addLayout(right);
    resize(sizeHint());
}

void showMapInfoDialog(const MapModel& map, UserInterface& ui, QWidget* parent)
{
    MapInfoDialog dialog(map, ui, parent);
    if (!dialog.filled())
        return;
    // Declared after the dialog, so it is destroyed first and the previous message owner is back
    // before the dialog goes.
    CurrentDialog registered(&dialog);
    dialog.exec();
}

} // namespace brushlight
