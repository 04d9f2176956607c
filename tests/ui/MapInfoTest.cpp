// The map information dialog and its plan preview.

#include "ui/MapInfoDialog.h"
#include "ui/PlanPreview.h"

#include "input/InputFile.h"
#include "input/MemoryFile.h"
#include "model/MapModel.h"
#include "model/MapStatistics.h"
#include "support/BspBuilder.h"
#include "support/SampleArchive.h"
#include "support/ScriptedUserInterface.h"

#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

using namespace brushlight;

namespace {

// Builds small maps in memory, shows them through MapInfoDialog and PlanPreview, and checks the
// statistics table and the pixels of the plan. The plan tests render a QImage and read it back
// with the helpers here, which ignore alpha, so colours are compared as plain 24-bit values.
// Expected positions follow from the 512 x 256 x 128 room and the chosen image size. The layout
// test uses the sample map instead, and the last test uses real maps where there are some.
std::unique_ptr<MapModel> loadMap(const std::string& bsp, const char* name = "maps/test.bsp")
{
    // The file object ends with this call, so the tests go on using the model after its source is
    // gone.
    MemoryFile file(name, bsp);
    return std::make_unique<MapModel>(file, kBspMaskGeometry);
}

// A flat-roofed room 512 wide (x) and 256 deep (y) with a submodel and a few
// marked entities.
std::string planMap(const char* entities)
{
    test::BspBuilder b;
    b.entities(entities);
    b.room({0, 0, 0}, {512, 256, 128}, "e1u1/floor");
    b.submodel({b.brush({200, 100, 0}, {260, 140, 64}, "e1u1/door")});
    return b.build();
}

// The bounding box of the pixels that are not black.
QRect litArea(const QImage& image)
{
    // Starts as a null rectangle, which united with a pixel gives just that pixel; an all-black
    // image therefore returns a null rectangle of width and height 0.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0)
                area |= QRect(x, y, 1, 1);
    return area;
}

QSet<QRgb> colours(const QImage& image)
{
    QSet<QRgb> found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            found.insert(image.pixel(x, y) & 0xFFFFFF);
    return found;
}

constexpr QRgb kBlack = 0x000000, kEdgeGreen = 0x008000, kSubmodelGreen = 0x00FF00, kBlue = 0x0000FF;

} // namespace

// Qt Test runs each private slot as a test of its own, except that the slot ending in _data
// supplies the rows for the slot it is named after. A failed QVERIFY or QCOMPARE returns from the
// slot at once.
class MapInfoTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheStatisticsRowsOfTheMap()
    {
        // \xc2 is 'B' (0x42) with the high bit set. The literal is split after it because "a" is a
        // hex digit and would otherwise be read as part of the escape.
        const auto map = loadMap(planMap("{\"classname\" \"worldspawn\" \"message\" \"Outer \xc2""ase\"}"
                                         R"({"classname" "light" "origin" "8 8 8"})"));
        test::ScriptedUserInterface ui;
        MapInfoDialog dialog(*map, ui);
        QVERIFY(dialog.filled());
        auto* table = dialog.findChild<QTableWidget*>("statistics");
        const auto rows = mapStatistics(*map);
        QCOMPARE(table->rowCount(), 13);
        QCOMPARE(table->item(0, 0)->text(), QString("Title:"));
        // Map text is shown as the game shows it: the high bit only colours a letter.
        QCOMPARE(table->item(0, 1)->text(), QString("Outer Base"));
        QCOMPARE(table->item(1, 1)->text(), QString("maps/test.bsp"));
        // Rows 0 and 1 were checked against literals above; the rest must match mapStatistics() in
        // the same order.
        for (int i = 2; i < 13; ++i) {
            QCOMPARE(table->item(i, 0)->text(), QString::fromStdString(rows[std::size_t(i)].first));
            QCOMPARE(table->item(i, 1)->text(), QString::fromStdString(rows[std::size_t(i)].second));
        }
        QCOMPARE(table->item(12, 1)->text(), QString("512 x 256 x 128"));
    }

    // At the size it opens with, the dialog shows all 13 rows whole, with no
    // scroll bar, and the plan beside them; also with a larger font.
    void everyRowIsShownWithoutScrolling_data()
    {
        QTest::addColumn<qreal>("fontScale");
        // The value is cast because test data must have exactly the type of its column, and a
        // plain 1 would be an int.
        QTest::newRow("default font") << qreal(1);
        QTest::newRow("font half as large again") << qreal(1.5);
    }

    void everyRowIsShownWithoutScrolling()
    {
        QFETCH(qreal, fontScale);
        MemoryFile file(test::kSampleMapMember, test::buildSampleMap());
        const MapModel map(file, kBspMaskGeometry);
        const QFont original = QApplication::font();
        QFont font = original;
        font.setPointSizeF(font.pointSizeF() * fontScale);
        QApplication::setFont(font);
        test::ScriptedUserInterface ui;
        MapInfoDialog dialog(map, ui);
        // The application font is shared by the whole process, so it is put back before the first
        // check that could leave the function early.
        QApplication::setFont(original);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        auto* table = dialog.findChild<QTableWidget*>("statistics");
        QCOMPARE(table->rowCount(), 13);
        QVERIFY(!table->verticalScrollBar()->isVisible());
        QVERIFY(!table->horizontalScrollBar()->isVisible());
        const QRect viewport = table->viewport()->rect();
        const QFontMetrics metrics(table->font());
        for (int row = 0; row < 13; ++row) {
            for (int column = 0; column < 2; ++column) {
                const QModelIndex index = table->model()->index(row, column);
                const QRect cell = table->visualRect(index);
                const QString text = index.data().toString();
                QVERIFY2(viewport.contains(cell), qPrintable(QStringLiteral("row %1 (%2) is cut").arg(row).arg(text)));
                QVERIFY2(cell.height() >= metrics.height(), qPrintable(text));
                // Strictly wider than the text, so at least one pixel is left over.
                QVERIFY2(cell.width() > metrics.horizontalAdvance(text), qPrintable(text));
            }
        }
        // The plan lies beside the table, at its height, and is not squeezed.
        auto* plan = dialog.findChild<PlanPreview*>("planPreview");
        // Both rectangles are mapped into the dialog's coordinates, since positions relative to
        // different parents could not be compared.
        const QRect tableArea(table->mapTo(&dialog, QPoint(0, 0)), table->size());
        const QRect planArea(plan->mapTo(&dialog, QPoint(0, 0)), plan->size());
        QVERIFY(planArea.left() >= tableArea.right());
        QVERIFY(planArea.top() < tableArea.bottom() && planArea.bottom() > tableArea.top());
        QVERIFY(plan->width() >= 200 && plan->height() >= 200);
    }

    void aWideMapFillsTheWidthAndIsCentredVertically()
    {
        const auto map = loadMap(planMap(R"({"classname" "worldspawn"})"));
        // No layer is switched on here, so the submodel in the map must add no bright green.
        PlanPreview preview(*map);
        const QImage plan = preview.render(QSize(101, 101));
        // Only the dark green edges on black.
        QCOMPARE(colours(plan), (QSet<QRgb>{kBlack, kEdgeGreen}));
        const QRect lit = litArea(plan);
        QCOMPARE(lit.left(), 0);
        QCOMPARE(lit.right(), 100);
        // 512 units span 100 pixel steps, so 256 units span 50 steps, which is 51 rows.
        QCOMPARE(lit.height(), 51);
        // Compares the blank rows above with those below, about 25 each; the 1 allows for
        // rounding.
        QVERIFY(qAbs(lit.top() - (100 - lit.bottom())) <= 1);
    }

    void drawsTheMarksOfTheShownLayers()
    {
        const auto map = loadMap(planMap(R"({"classname" "worldspawn"})"
                                         R"({"classname" "info_player_start" "origin" "256 128 32"})"
                                         R"({"classname" "info_player_deathmatch" "origin" "100 128 32"})"
                                         R"({"classname" "info_player_coop" "targetname" "x" "origin" "400 128 32"})"));
        PlanPreview preview(*map);
        preview.setLayerShown(PlanPreview::kViewpoints, true);
        preview.setLayerShown(PlanPreview::kSubmodels, true);
        // 513 pixels give 512 steps for 512 units, so one unit is one pixel and marks can be
        // checked at exact positions.
        const QImage plan = preview.render(QSize(513, 513));
        QVERIFY(colours(plan).contains(kSubmodelGreen));
        // The player start is a cross of 5 x 3 and 3 x 5 at (256, 128) of the
        // map, which maps to pixel (256, 128 + 128) here (scale 1, centred).
        const auto blueAt = [&plan](int x, int y) { return (plan.pixel(x, y) & 0xFFFFFF) == kBlue; };
        // The room takes 257 of the 513 rows, leaving 128 blank above it; 256 - 128 is the
        // distance down from the room's top edge.
        const int cy = 256 - 128 + 128;
        QVERIFY(blueAt(254, cy) && blueAt(258, cy) && blueAt(256, cy - 2) && blueAt(256, cy + 2));
        // A corner of the 5 x 5 square around the cross must stay unlit, which tells a cross from
        // a filled block.
        QVERIFY(!blueAt(254, cy - 2));
        // The deathmatch start is a 3 x 3 block; the coop start with a targetname is not drawn.
        QVERIFY(blueAt(99, cy - 1) && blueAt(101, cy + 1) && !blueAt(102, cy));
        QVERIFY(!blueAt(400, cy));
    }

    void switchingBackToAPlaneDrawsNothingAgain()
    {
        const auto map = loadMap(planMap(R"({"classname" "worldspawn"})"));
        PlanPreview preview(*map);
        preview.render(QSize(64, 64));
        preview.setProjection(1);
        preview.render(QSize(64, 64));
        const int drawn = preview.drawnLayers();
        preview.setProjection(0);
        preview.render(QSize(64, 64));
        // Same size and same plane as the first render, so the count must stand still: the earlier
        // drawing is used again.
        QCOMPARE(preview.drawnLayers(), drawn);
        // One drawing for each of the two planes; this also shows that the counter moves at all.
        QCOMPARE(drawn, 2);
    }

    void drawsTheOutlineOfARealMap()
    {
        const std::vector<std::string> maps = test::realMapPaths(BRUSHLIGHT_SHARED_DIR);
        if (maps.empty())
            QSKIP("no real maps beside the project");
        for (const std::string& path : maps) {
            DiskFile file(path);
            MapModel map(file, kBspMaskGeometry);
            PlanPreview preview(map);
            for (int plane = 0; plane < 3; ++plane) {
                preview.setProjection(plane);
                const QImage plan = preview.render(QSize(256, 256));
                const QRect lit = litArea(plan);
                // The plan spans the whole width or height of the control.
                QVERIFY2(lit.width() >= 250 || lit.height() >= 250, path.c_str());
                int edgePixels = 0;
                for (int y = 0; y < 256; ++y)
                    for (int x = 0; x < 256; ++x)
                        edgePixels += (plan.pixel(x, y) & 0xFFFFFF) == kEdgeGreen;
                // A bare one-pixel frame around the image has only 4 x 255 = 1020 pixels, so
                // passing 2000 needs edges inside the outline too.
                QVERIFY2(edgePixels > 2000, path.c_str());
            }
        }
    }
};

// Supplies main() with the QApplication that widgets need. The .moc file is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(MapInfoTest)
#include "MapInfoTest.moc"
