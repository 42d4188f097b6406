/*
 * Checks a mask painter on flat grids: which vertices a dab marks, how a stroke is spaced and
 * filled, how the paint is shown and how it becomes a region. The weights live in the brush, one
 * per vertex, and the painter copies them into a point array of the mesh that the mapper is
 * switched to. Tests call beginStroke, some dabs and endStroke, then compare the brush's mask with
 * that array and with distances worked out from the grid. Showing no brush hands the mapper back
 * with the settings it had before the first dab.
 */
#include "tools/sculpt/SculptMaskPainter.h"

#include "SculptTestMeshes.h"
#include "geometry/sculpt/SculptPointLocator.h"
#include "mesh/Mesh.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkStaticPointLocator.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace fendral;
using namespace fendral::tools;

namespace {

using geometry::sculpt::Brush;
using sculpt_test::flatGrid;
using sculpt_test::pointOf;
using tools::SculptMaskPainter;

// Owns one mesh, one brush and the painter. The painter is declared last and so destroyed first,
// while the mesh and the brush it worked on still exist.
struct Painted {
    std::unique_ptr<mesh::Mesh> mesh;
    std::vector<std::unique_ptr<Brush>> brushes;
    SculptMaskPainter painter;

    // The grid has cells + 1 points a side and is centred on the origin: 100 cells of 0.1 mm run
    // from -5 to 5, so column 61 lies at x = 1.1.
    Painted(int cells, double spacing, float size)
        : mesh(std::make_unique<mesh::Mesh>(flatGrid(cells, spacing)))
    {
        brushes.push_back(std::make_unique<Brush>(size, 0.0));
    }
    Brush* brush() { return brushes[0].get(); }
    // Paints at a point of the grid's plane. It does not open or close a stroke; the tests do that
    // where the spacing between dabs matters.
    void dab(double x, double y)
    {
        const double p[3] = {x, y, 0.0};
        painter.paintDab(mesh.get(), brush(), p);
    }
    vtkIdType n() const { return mesh->polyData->GetNumberOfPoints(); }
};

// Distance in the plane to the segment from ax to bx on the x axis. For (28, 4) and -25 to 25, x
// is clamped to 25 and the result is hypot(3, 4) = 5. Needs ax <= bx, as std::clamp does.
double distanceToSegment(const std::array<double, 3>& p, double ax, double bx)
{
    const double x = std::clamp(p[0], ax, bx);
    return std::hypot(p[0] - x, p[1]);
}

TEST(SculptMaskPainterTest, DabMarksTheVerticesWithinTheBrushAndShowsThemThroughTheMaskArray)
{
    Painted scene(20, 1.0, 2.0f);
    scene.mesh->actor->GetProperty()->SetColor(0.2, 0.4, 0.6);
    scene.brush()->r = 0;
    scene.brush()->g = 128;
    scene.brush()->b = 255;
    scene.painter.beginStroke(scene.brush());
    // The centre lies off the grid so that the two sides differ: on the x axis the vertex at 2 is
    // 1.7 mm away and marked, the one at -2 is 2.3 mm away and not. No vertex lies exactly at 2.0,
    // where rounding would decide.
    scene.dab(0.3, 0.0);

    const auto& mask = scene.brush()->mask;
    ASSERT_EQ(mask.size(), static_cast<std::size_t>(scene.n()));
    auto* array = vtkFloatArray::SafeDownCast(scene.mesh->polyData->GetPointData()->GetArray("sculptPaintMask"));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->GetNumberOfTuples(), scene.n());
    for (vtkIdType i = 0; i < scene.n(); ++i) {
        const double d = sculpt_test::distanceBetween(pointOf(scene.mesh->polyData, i), {0.3, 0.0, 0.0});
        EXPECT_EQ(mask[static_cast<std::size_t>(i)], d <= 2.0 ? 1.0f : 0.0f) << "point " << i;
        EXPECT_EQ(array->GetValue(i), mask[static_cast<std::size_t>(i)]);
    }

    vtkPolyDataMapper* mapper = scene.mesh->mapper;
    EXPECT_TRUE(mapper->GetScalarVisibility());
    EXPECT_EQ(mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_FIELD_DATA);
    EXPECT_STREQ(mapper->GetArrayName(), "sculptPaintMask");
    EXPECT_EQ(mapper->GetColorMode(), VTK_COLOR_MODE_MAP_SCALARS);
    // Interpolating the weight and not the colour lets the step in the table draw a sharp edge
    // inside a triangle.
    EXPECT_TRUE(mapper->GetInterpolateScalarsBeforeMapping());
    EXPECT_FALSE(mapper->GetUseLookupTableScalarRange());
    auto* table = vtkLookupTable::SafeDownCast(mapper->GetLookupTable());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetNumberOfTableValues(), 256);
    double rgba[4];
    // The table has a hard step in its middle: entry 127 still has the actor's colour, entry 128
    // already has the brush's.
    table->GetTableValue(127, rgba);
    EXPECT_NEAR(rgba[0], 0.2, 1e-12);
    EXPECT_NEAR(rgba[2], 0.6, 1e-12);
    table->GetTableValue(128, rgba);
    // Brush channels run from 0 to 255 and table values from 0 to 1, so green 128 becomes about
    // 0.502.
    EXPECT_NEAR(rgba[1], 128 / 255.0, 1e-12);
    EXPECT_NEAR(rgba[2], 1.0, 1e-12);
    EXPECT_EQ(rgba[3], 1.0);

    // A new brush colour rebuilds the table at the next dab.
    scene.brush()->r = 255;
    scene.brush()->g = 255;
    scene.brush()->b = 0;
    scene.dab(6.0, 0.0);
    // Reads through the same table pointer as before, so the colours must be refilled in place and
    // not put into a new table.
    table->GetTableValue(255, rgba);
    EXPECT_NEAR(rgba[0], 1.0, 1e-12);
    EXPECT_NEAR(rgba[2], 0.0, 1e-12);
}

TEST(SculptMaskPainterTest, SlowDragPaintsOnlyOnceTheSpacingIsReached)
{
    Painted scene(100, 0.1, 1.0f); // 10 mm square, 0.1 mm apart; spacing 0.16 mm
    const vtkIdType probe = sculpt_test::gridId(100, 61, 50); // at (1.1, 0)
    scene.painter.beginStroke(scene.brush());
    scene.dab(0.0, 0.0);
    // This dab would just reach the probe, 0.1 + 1.0 = 1.1, so the probe shows whether it was
    // painted.
    scene.dab(0.1, 0.0);
    EXPECT_EQ(scene.brush()->mask[static_cast<std::size_t>(probe)], 0.0f) << "a dab 0.1 mm on was not dropped";
    // Spacing counts from the last painted dab, at 0.0, which makes 0.2 mm and passes 0.16.
    // Counted from the dropped dab it would be 0.1 again, and a slow drag would never paint.
    scene.dab(0.2, 0.0);
    EXPECT_EQ(scene.brush()->mask[static_cast<std::size_t>(probe)], 1.0f);
}

TEST(SculptMaskPainterTest, FastDragFillsTheWholeTrackAndANewStrokeDoesNotJoinTheOld)
{
    Painted scene(200, 0.5, 10.0f); // 100 mm square
    scene.painter.beginStroke(scene.brush());
    scene.dab(-25.0, 0.0);
    scene.dab(25.0, 0.0); // 5 x size in one event
    for (vtkIdType i = 0; i < scene.n(); ++i) {
        const double d = distanceToSegment(pointOf(scene.mesh->polyData, i), -25.0, 25.0);
        const float value = scene.brush()->mask[static_cast<std::size_t>(i)];
        // Vertices between 9.9 and 10.01 mm are left open because a row of discs has a scalloped
        // edge: discs of radius 10 set 1.6 mm apart meet at sqrt(100 - 0.64), about 9.97 mm from
        // the track.
        if (d < 9.9) {
            ASSERT_EQ(value, 1.0f) << "gap in the track at point " << i;
        } else if (d > 10.01) {
            ASSERT_EQ(value, 0.0f) << "paint beyond the track at point " << i;
        }
    }

    scene.painter.endStroke(scene.brush());
    // Wiped by hand, so that whatever is marked from here on comes from the two short strokes.
    scene.brush()->mask.assign(scene.brush()->mask.size(), 0.0f);
    scene.painter.beginStroke(scene.brush());
    scene.dab(-25.0, 30.0);
    scene.painter.endStroke(scene.brush());
    scene.painter.beginStroke(scene.brush());
    scene.dab(25.0, 30.0);
    // This vertex is 25 mm from both dabs and the brush reaches 10, so it could only be marked if
    // the second stroke were joined to the first.
    const vtkIdType between = sculpt_test::gridId(200, 100, 160); // (0, 30)
    EXPECT_EQ(scene.brush()->mask[static_cast<std::size_t>(between)], 0.0f);
}

TEST(SculptMaskPainterTest, PointCountChangeClearsTheOldPaint)
{
    Painted scene(10, 1.0, 1.5f);
    // Seven weights cannot belong to this grid of 121 points. They refer to another numbering, so
    // they must be thrown away and not spread over the first seven vertices.
    scene.brush()->mask.assign(7, 1.0f);
    // There is no beginStroke here, so a dab outside a stroke has to work as well.
    scene.dab(0.0, 0.0);
    ASSERT_EQ(scene.brush()->mask.size(), static_cast<std::size_t>(scene.n()));
    int marked = 0;
    for (float value : scene.brush()->mask) {
        marked += value >= 0.5f;
    }
    EXPECT_EQ(marked, 9); // the centre and its 8 grid neighbours within 1.5 mm
}

TEST(SculptMaskPainterTest, DegenerateDabsChangeNothing)
{
    Painted scene(6, 1.0, 2.0f);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double centre[3] = {0.0, 0.0, 0.0};
    const double broken[3] = {nan, 0.0, 0.0};
    mesh::Mesh empty;
    vtkPolyDataMapper* mapper = scene.mesh->mapper;
    const int modeBefore = mapper->GetScalarMode();
    // Taken before the calls, because VTK's mapper creates a default table when first asked for
    // one; the later comparison then sees the same object.
    vtkScalarsToColors* tableBefore = mapper->GetLookupTable();
    scene.painter.paintDab(nullptr, scene.brush(), centre);
    scene.painter.paintDab(scene.mesh.get(), nullptr, centre);
    scene.painter.paintDab(scene.mesh.get(), scene.brush(), broken);
    scene.painter.softenDab(scene.mesh.get(), scene.brush(), broken);
    Brush flat(0.0f, 0.0);
    scene.painter.paintDab(scene.mesh.get(), &flat, centre);
    scene.painter.paintDab(&empty, scene.brush(), centre);
    // Still empty, not just all zero: a refused dab must return before it sizes the mask, adds the
    // array or touches the mapper.
    EXPECT_TRUE(scene.brush()->mask.empty());
    EXPECT_TRUE(flat.mask.empty());
    EXPECT_EQ(scene.mesh->polyData->GetPointData()->GetArray("sculptPaintMask"), nullptr);
    EXPECT_EQ(mapper->GetScalarMode(), modeBefore);
    EXPECT_EQ(mapper->GetLookupTable(), tableBefore);
}

TEST(SculptMaskPainterTest, SoftenSpreadsValuesAcrossTheEdgeOnlyUnderTheBrush)
{
    Painted scene(40, 0.5, 3.0f); // 20 mm square
    scene.painter.beginStroke(scene.brush());
    scene.dab(-5.0, 0.0);
    scene.painter.endStroke(scene.brush());
    // A copy is needed because softening changes the brush's mask in place.
    const std::vector<float> before = scene.brush()->mask;

    scene.painter.beginStroke(scene.brush());
    // The dab at -5 with radius 3 painted up to x = -2, so this centre sits on the edge of the
    // paint and the brush covers both marked and unmarked vertices.
    const double edge[3] = {-2.0, 0.0, 0.0};
    scene.painter.softenDab(scene.mesh.get(), scene.brush(), edge);
    int between = 0;
    for (vtkIdType i = 0; i < scene.n(); ++i) {
        const float value = scene.brush()->mask[static_cast<std::size_t>(i)];
        const double d = sculpt_test::distanceBetween(pointOf(scene.mesh->polyData, i), {-2.0, 0.0, 0.0});
        if (d > 3.0) {
            EXPECT_EQ(value, before[static_cast<std::size_t>(i)]) << "point " << i << " lies outside the brush";
        } else if (value > 0.05f && value < 0.95f) {
            ++between;
        }
    }
    EXPECT_GT(between, 0);
    auto* array = vtkFloatArray::SafeDownCast(scene.mesh->polyData->GetPointData()->GetArray("sculptPaintMask"));
    // Softening has to update the mesh's array as well, or the view would keep showing the hard
    // edge.
    for (vtkIdType i = 0; i < scene.n(); ++i) {
        ASSERT_EQ(array->GetValue(i), scene.brush()->mask[static_cast<std::size_t>(i)]);
    }
}

TEST(SculptMaskPainterTest, CommitTurnsTheMarkedVerticesIntoTheOneRegion)
{
    Painted scene(10, 1.0, 1.0f);
    Brush* brush = scene.brush();
    // Regions from earlier commits, which the commit has to replace and not add to.
    brush->regions.push_back({{1, 2}, {0, 0, 0}});
    brush->regions.push_back({{3}, {0, 0, 0}});
    brush->mask.assign(static_cast<std::size_t>(scene.n()), 0.0f);
    const vtkIdType a = sculpt_test::gridId(10, 2, 3), b = sculpt_test::gridId(10, 4, 3),
                    c = sculpt_test::gridId(10, 3, 7);
    // The limit of 0.5 is inclusive, so this vertex belongs to the region while the one at 0.49
    // does not.
    brush->mask[static_cast<std::size_t>(c)] = 0.5f;
    brush->mask[static_cast<std::size_t>(a)] = 1.2f;
    brush->mask[static_cast<std::size_t>(b)] = 0.7f;
    brush->mask[static_cast<std::size_t>(sculpt_test::gridId(10, 9, 9))] = 0.49f;
    scene.painter.commitRegion(scene.mesh.get(), brush);
    ASSERT_EQ(brush->regions.size(), 1u);
    EXPECT_EQ(brush->regions[0].ids, (std::vector<vtkIdType>{a, b, c}));
    const auto pa = pointOf(scene.mesh->polyData, a), pb = pointOf(scene.mesh->polyData, b),
               pc = pointOf(scene.mesh->polyData, c);
    for (int k = 0; k < 3; ++k) {
        // The centroid is the plain mean, not weighted by paint. The vertices lie at (-3, -2),
        // (-1, -2) and (-2, 2), which gives x = -2; weights of 1.2, 0.7 and 0.5 would give about
        // -2.21.
        EXPECT_NEAR(
            brush->regions[0].centroid[static_cast<std::size_t>(k)],
            (pa[static_cast<std::size_t>(k)] + pb[static_cast<std::size_t>(k)] + pc[static_cast<std::size_t>(k)]) / 3.0,
            1e-12);
    }

    // With nothing marked the brush ends up with no region at all, not with one that has no ids.
    brush->mask.assign(brush->mask.size(), 0.0f);
    scene.painter.commitRegion(scene.mesh.get(), brush);
    EXPECT_TRUE(brush->regions.empty());
}

TEST(SculptMaskPainterTest, HidingPutsTheMapperBackAndClearsTheMask)
{
    Painted scene(10, 1.0, 2.0f);
    vtkPolyDataMapper* mapper = scene.mesh->mapper;
    auto ownTable = vtkSmartPointer<vtkLookupTable>::New();
    // Each setting gets a value that the paint display does not use, so one that is not put back
    // shows in the checks below.
    mapper->SetLookupTable(ownTable);
    mapper->ScalarVisibilityOff();
    mapper->SetScalarModeToUseCellData();
    mapper->SetColorModeToDefault();
    mapper->InterpolateScalarsBeforeMappingOff();
    mapper->UseLookupTableScalarRangeOn();
    mapper->SetScalarRange(-3.0, 4.0);
    // Only the name and the component matter here; both have to come back.
    mapper->ColorByArrayComponent("curvature", 2);

    scene.painter.beginStroke(scene.brush());
    scene.dab(0.0, 0.0);
    scene.painter.endStroke(scene.brush());
    // The first dab already switched the mapper, so showing the brush again must not save the
    // current state, or hiding would restore the paint's own settings.
    scene.painter.show(scene.mesh.get(), scene.brushes, 0);
    EXPECT_STREQ(mapper->GetArrayName(), "sculptPaintMask");

    // An index of -1 means that no brush is shown.
    scene.painter.show(scene.mesh.get(), scene.brushes, -1);
    EXPECT_FALSE(mapper->GetScalarVisibility());
    EXPECT_EQ(mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_CELL_DATA);
    EXPECT_EQ(mapper->GetColorMode(), VTK_COLOR_MODE_DEFAULT);
    EXPECT_FALSE(mapper->GetInterpolateScalarsBeforeMapping());
    EXPECT_TRUE(mapper->GetUseLookupTableScalarRange());
    EXPECT_EQ(mapper->GetScalarRange()[0], -3.0);
    EXPECT_EQ(mapper->GetScalarRange()[1], 4.0);
    EXPECT_STREQ(mapper->GetArrayName(), "curvature");
    EXPECT_EQ(mapper->GetArrayComponent(), 2);
    EXPECT_EQ(mapper->GetLookupTable(), ownTable.Get());

    // The array stays on the mesh after hiding, but filled with zeros.
    auto* array = vtkFloatArray::SafeDownCast(scene.mesh->polyData->GetPointData()->GetArray("sculptPaintMask"));
    ASSERT_NE(array, nullptr);
    for (vtkIdType i = 0; i < scene.n(); ++i) {
        ASSERT_EQ(array->GetValue(i), 0.0f);
    }
    // The brush keeps its paint; showing it again writes it back out.
    scene.painter.show(scene.mesh.get(), scene.brushes, 0);
    EXPECT_EQ(array->GetValue(sculpt_test::gridId(10, 5, 5)), 1.0f);
}

TEST(SculptMaskPainterTest, ScanColoursShowThePaintThroughARgbDisplayArray)
{
    Painted scene(10, 1.0, 1.5f);
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("RGBA");
    colours->SetNumberOfComponents(4);
    colours->SetNumberOfTuples(scene.n());
    for (vtkIdType i = 0; i < scene.n(); ++i) {
        // With 121 points i % 200 equals i, so each vertex has its own blue value and a colour
        // copied to the wrong vertex is noticed.
        const unsigned char c[4] = {10, 20, static_cast<unsigned char>(i % 200), 77};
        colours->SetTypedTuple(i, c);
    }
    // Making the colours the active scalars is what sends the painter down the display array path
    // in place of the lookup table.
    scene.mesh->polyData->GetPointData()->SetScalars(colours);
    vtkPolyDataMapper* mapper = scene.mesh->mapper;
    const int modeBefore = mapper->GetColorMode();

    Brush* brush = scene.brush();
    brush->r = 300; // clamped to 255
    brush->g = 5;
    brush->b = -4; // clamped to 0
    scene.painter.beginStroke(brush);
    scene.dab(0.0, 0.0);

    auto* display =
        vtkUnsignedCharArray::SafeDownCast(scene.mesh->polyData->GetPointData()->GetArray("sculptPaintDisplay"));
    ASSERT_NE(display, nullptr);
    // Three components: the alpha of 77 in the scan's colours is not carried over.
    ASSERT_EQ(display->GetNumberOfComponents(), 3);
    EXPECT_STREQ(mapper->GetArrayName(), "sculptPaintDisplay");
    EXPECT_EQ(mapper->GetColorMode(), VTK_COLOR_MODE_DIRECT_SCALARS);
    EXPECT_FALSE(mapper->GetInterpolateScalarsBeforeMapping());
    // Vertices at or above 0.5 must show the brush colour and the others the scan's own colour,
    // which also covers those no dab has touched.
    const auto expectColours = [&](const unsigned char paint[3]) {
        for (vtkIdType i = 0; i < scene.n(); ++i) {
            unsigned char shown[3];
            display->GetTypedTuple(i, shown);
            if (brush->mask[static_cast<std::size_t>(i)] >= 0.5f) {
                ASSERT_EQ(shown[0], paint[0]);
                ASSERT_EQ(shown[1], paint[1]);
                ASSERT_EQ(shown[2], paint[2]);
            } else {
                ASSERT_EQ(shown[0], 10);
                ASSERT_EQ(shown[1], 20);
                ASSERT_EQ(shown[2], i % 200);
            }
        }
    };
    const unsigned char red[3] = {255, 5, 0};
    expectColours(red);

    // A colour change reaches the paint already on the mesh at the next dab.
    brush->r = 0;
    brush->g = 0;
    brush->b = 200;
    // About 4.2 mm from the first dab with a brush of 1.5, so the old paint lies outside this dab
    // and turns blue only if the whole display array is refreshed.
    scene.dab(3.0, 3.0);
    const unsigned char blue[3] = {0, 0, 200};
    expectColours(blue);

    // There is one brush, so index 5 is out of range and counts as none shown. The display array
    // is removed, while the scan's colours remain the same object.
    scene.painter.show(scene.mesh.get(), scene.brushes, 5);
    EXPECT_EQ(scene.mesh->polyData->GetPointData()->GetArray("sculptPaintDisplay"), nullptr);
    EXPECT_EQ(mapper->GetColorMode(), modeBefore);
    EXPECT_EQ(scene.mesh->polyData->GetPointData()->GetScalars(), colours.Get());
}

TEST(SculptMaskPainterTest, LocatorIsKeptForTheSamePointsAndAdoptedWhenBuiltElsewhere)
{
    Painted scene(6, 1.0, 1.0f);
    vtkPolyData* polyData = scene.mesh->polyData;
    EXPECT_FALSE(scene.painter.hasLocatorFor(polyData));
    // The first dab builds the locator it needs, so no caller has to prepare one.
    scene.dab(0.0, 0.0);
    EXPECT_TRUE(scene.painter.hasLocatorFor(polyData));

    auto moved = vtkSmartPointer<vtkPoints>::New();
    moved->DeepCopy(polyData->GetPoints());
    // The coordinates are equal but the points object is new, and that alone makes the kept
    // locator out of date.
    polyData->SetPoints(moved);
    EXPECT_FALSE(scene.painter.hasLocatorFor(polyData));

    scene.painter.adoptLocator(polyData, nullptr);
    EXPECT_FALSE(scene.painter.hasLocatorFor(polyData));
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    // A usable locator offered for a surface without points is refused, just as a null one is for
    // a real surface.
    scene.painter.adoptLocator(empty, geometry::sculpt::buildPointLocator(polyData));
    EXPECT_FALSE(scene.painter.hasLocatorFor(empty));
    EXPECT_EQ(geometry::sculpt::buildPointLocator(empty), nullptr);

    scene.painter.adoptLocator(polyData, geometry::sculpt::buildPointLocator(polyData));
    EXPECT_TRUE(scene.painter.hasLocatorFor(polyData));
    // An adopted locator comes without point-to-cell links; softening must still work.
    const double p[3] = {1.0, 1.0, 0.0};
    scene.painter.softenDab(scene.mesh.get(), scene.brush(), p);
    EXPECT_EQ(scene.brush()->mask.size(), static_cast<std::size_t>(scene.n()));
}

} // namespace
