/*
 * Checks the three brace maps of the clinical panel by their colours in real screen pictures, and
 * dragging a pad by the signals it sends. Synthetic map data and a matching design are handed to
 * one panel, which is then stepped through the pads, trim and feature pages. Sample areas are
 * found by converting map angle and height to widget pixels and adding the map's place in the
 * picture. Map angles are design angles plus 90, so the middle of the back, -90 in the design, is
 * 0 on the map.
 */
#include "ui/panels/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace fendral::scoliosis;
using fendral::scoliosis::ui::ScoliosisBraceMapWidget;
using fendral::scoliosis::ui::ScoliosisClinicalPanel;
namespace test = fendral::test;

namespace brace_map_screen {

// Pressure (-20 mm) over the back from design angle -120 to -60, the rest flush with the scan.
BraceMapDataPtr backPressureMap()
{
    auto data = std::make_shared<BraceMapData>();
    data->valid = true;
    // 72 columns make 5 degrees each, starting at -180, and 60 rows over 700 to 1300 make 10 mm
    // each.
    const int cols = 72, rows = 60;
    for (UnrolledGrid* g : {&data->deviation, &data->anatomy}) {
        g->columns = cols;
        g->rows = rows;
        g->zMin = 700;
        g->zMax = 1300;
        g->values.assign(std::size_t(cols * rows), 0.0f);
    }
    // Column 12 starts at -180 + 12 * 5 = -120, and column 24, which starts at -60, is excluded.
    // Values are stored row by row.
    for (int r = 0; r < rows; ++r)
        for (int c = 12; c < 24; ++c) // columns of -120 .. -60 degrees
            data->deviation.values[std::size_t(r * cols + c)] = -20.0f;
    data->rowRadius.assign(std::size_t(rows), 150.0);
    for (int level = 0; level < kBraceMapLevelCount; ++level)
        data->levelHeights[std::size_t(level)] = 1280.0 - 25.0 * level;
    data->landmarkHeights[static_cast<int>(BraceMapLandmark::Asis)] = 780.0;
    data->baseTrim.upper.fill(1200.0);
    data->baseTrim.lower.fill(800.0);
    return data;
}

ScoliosisClinicalPanel::DesignPayload braceDesign()
{
    ScoliosisClinicalPanel::DesignPayload p;
    p.design.valid = true;
    BracePad pad;
    pad.angle = 0; // the patient's right: map angle 90
    pad.width = 90;
    pad.height = 90;
    p.design.pads.push_back(pad);
    // Sector 6 is the only one given an offset, so its upper point goes from 1200 to 1240 while
    // sector 2 stays on the base line for comparison.
    p.design.trim.upperOffsets[6] = 40; // the back rises 40 mm
    p.design.emboss.enabled = true;
    p.design.emboss.text = "LUNA";
    p.design.emboss.angle = -90;
    // Measured from the ASIS height of the map data: 780 + 220 puts the text centre at 1000.
    p.design.emboss.offsetZ = 220;
    p.design.emboss.letterHeight = 30;
    // One height for the one pad above; the drag below starts from this centre.
    p.padCentreZ = {1000.0};
    p.strapZ = {900.0, 1100.0};
    return p;
}

// Returns a square of 2 * half + 1 pixels centred on a map position, in picture coordinates. With
// half = 4 that is 9 by 9, so a share of 0.8 tolerates about 16 stray pixels. Widget pixels are
// added unscaled, so picture and widget need the same pixel size.
QRect around(const QImage& picture, const ScoliosisBraceMapWidget* map, double mapAngle, double z, int half)
{
    const QRect mapRect = test::deviceRectIn(picture, map);
    const QPoint p = map->mapToPixel(mapAngle, z).toPoint();
    return {mapRect.left() + p.x() - half, mapRect.top() + p.y() - half, 2 * half + 1, 2 * half + 1};
}

TEST(BraceMapScreen, TheThreeMapsShowPressurePadsTrimPointsAndTextOnTheScreen)
{
    // This comes before the application is set up, because a QApplication connects to its display
    // when it is constructed.
    test::usePrivateXServer(); // no other test's window can cover the pictures
    test::guiApp(true);
    ScoliosisClinicalPanel panel;
    panel.resize(470, 1000);
    panel.setDarkMode(false);
    panel.setMapData(backPressureMap());
    panel.setDesign(braceDesign());
    panel.setCurrentStep(4);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    ScoliosisBraceMapWidget* pads = panel.padsMap();
    const QImage padsPicture = test::settledScreenPictureOf(&panel, QStringLiteral("scoliosis-map-pads"));
    ASSERT_FALSE(padsPicture.isNull());
    EXPECT_GT(test::shareOfColour(padsPicture, around(padsPicture, pads, -10, 900, 4), QColor(209, 54, 48), 12), 0.8)
        << "-20 mm over the back is drawn full red";
    EXPECT_GT(test::shareOfColour(padsPicture, around(padsPicture, pads, 90, 1000, 4), QColor(219, 187, 189), 20), 0.8)
        << "the pressure pad over the grey flank";
    EXPECT_GT(test::shareOfColour(padsPicture, around(padsPicture, pads, 90, 1250, 3), QColor(125, 127, 130), 25), 0.8)
        << "above the trim line the map is darkened";

    // Drag the pad with the mouse: previews while it moves, one commit on release.
    QSignalSpy edited(&panel, &ScoliosisClinicalPanel::designEdited);
    const QPoint start = pads->mapToPixel(90, 1000).toPoint();
    QTest::mousePress(pads, Qt::LeftButton, {}, start);
    // Eight moves of 5 pixels end 40 pixels above the start, the same point where the button is
    // released. The wait lets the panel handle each move as a separate preview.
    for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(pads, start + QPoint(0, -5 * step));
        QTest::qWait(40);
    }
    QTest::mouseRelease(pads, Qt::LeftButton, {}, start + QPoint(0, -40));
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_TRUE(edited.last().at(1).toBool()) << "the release commits";
    // The second signal argument tells a commit from a preview. Checking only the last call would
    // miss a commit sent during the drag, so they are counted.
    int commits = 0;
    for (const auto& call : edited)
        commits += call.at(1).toBool() ? 1 : 0;
    EXPECT_EQ(commits, 1);
    const QImage moved = test::settledScreenPictureOf(&panel, QStringLiteral("scoliosis-map-pads-dragged"));
    // The pad was grabbed at its centre, so the height under the release point is its new centre.
    const double raisedZ = pads->pixelToMap(QPointF(start + QPoint(0, -40))).y();
    EXPECT_GT(test::shareOfColour(moved, around(moved, pads, 82, raisedZ, 3), QColor(219, 162, 161), 20), 0.6)
        << "the selected pad is drawn where it was dropped";
    EXPECT_GT(test::shareOfColour(moved, around(moved, pads, 82, 1000, 3), QColor(219, 222, 227), 12), 0.8)
        << "and its old place is clear again";

    panel.setCurrentStep(5);
    ScoliosisBraceMapWidget* trim = panel.trimMap();
    const QImage trimPicture = test::settledScreenPictureOf(&panel, QStringLiteral("scoliosis-map-trim"));
    const QRect mapRect = test::deviceRectIn(trimPicture, trim);
    // trimPoint is relative to the map widget, so the map's corner in the picture is added. The
    // sample is 5 by 5 pixels around the point.
    const QPoint raisedBack = trim->trimPoint(6, true).toPoint() + mapRect.topLeft();
    EXPECT_GT(test::shareOfColour(trimPicture, QRect(raisedBack - QPoint(2, 2), QSize(5, 5)), QColor(250, 204, 21), 30),
              0.6)
        << "a moved sector point is yellow";
    const QPoint flush = trim->trimPoint(2, true).toPoint() + mapRect.topLeft();
    EXPECT_GT(test::shareOfColour(trimPicture, QRect(flush - QPoint(2, 2), QSize(5, 5)), QColor(254, 249, 195), 30),
              0.5)
        << "an unmoved one is pale";

    panel.setCurrentStep(6);
    // Activating this tutorial step brings the map into view. The whole map has to lie inside the
    // picture, or the strip sampled below could fall outside it.
    panel.onTutorialStepActivated(QStringLiteral("tutorial.scoliosis.featureMap"));
    ScoliosisBraceMapWidget* features = panel.featureMap();
    const QImage featurePicture = test::settledScreenPictureOf(&panel, QStringLiteral("scoliosis-map-features"));
    const QRect featureRect = test::deviceRectIn(featurePicture, features);
    ASSERT_TRUE(featurePicture.rect().contains(featureRect)) << "the feature map is scrolled into view";
    QRect outline;
    {
        // The emboss area's outline crosses the line 15 mm above its centre, left of the text.
        const QPoint top = features->mapToPixel(0, 780 + 220 + 15).toPoint() + featureRect.topLeft();
        // The strip is three pixels high and spans the full map, while the outline covers only a
        // small part of it, hence the low threshold: on a map 400 pixels wide, 0.03 of 1200 pixels
        // is 36.
        outline = QRect(featureRect.left(), top.y() - 1, featureRect.width(), 3);
    }
    EXPECT_GT(test::shareOfColour(featurePicture, outline, QColor(16, 185, 129), 40), 0.03)
        << "the embossed text area is outlined in green";
}

} // namespace brace_map_screen
