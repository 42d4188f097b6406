/*
 * Compares the picker from mesh::newViewCellPicker with VTK's own vtkCellPicker, pick by pick, on
 * one shared scene. Each scene holds two noisy balls and a line, seen through a window, viewport
 * and projection taken from kViewCases; a grid of display points is then picked with both pickers
 * under the same settings. A second test records the modification times and stored points of the
 * renderer before picking and expects them unchanged after it, with VTK's picker as the
 * counterexample.
 */
#include "mesh/ViewCellPicker.h"
#include "mesh/ViewCases.h"
#include "viewport/CountingRenderWindow.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkLineSource.h>
#include <vtkMinimalStandardRandomSequence.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProp3DCollection.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkStaticCellLocator.h>

#include <array>
#include <string>
#include <vector>

using namespace fendral;

namespace {

// A scan-like ball: a fine sphere whose points are pushed in and out by up to 1.5 mm.
vtkSmartPointer<vtkPolyData> noisyPickBall(double radius)
{
    vtkNew<vtkSphereSource> sphere;
    sphere->SetRadius(radius);
    sphere->SetThetaResolution(48);
    sphere->SetPhiResolution(36);
    sphere->Update();
    auto ball = vtkSmartPointer<vtkPolyData>::New();
    // The copy detaches the ball from the sphere source, so moving its points does not alter the
    // filter's own output.
    ball->DeepCopy(sphere->GetOutput());
    vtkNew<vtkMinimalStandardRandomSequence> random;
    // A fixed seed gives the same ball on every run, so hit counts and picked cells are
    // repeatable.
    random->SetSeed(7);
    vtkPoints* points = ball->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // GetRangeValue only reads the sequence's current value; without this step every point
        // would get the same offset.
        random->Next();
        // The sphere is centred on the origin, so a factor moves a point along its radius.
        // Dividing by the radius keeps the offset in millimetres: 1.5 gives at most 1.025 for
        // radius 60 and 1.1 for radius 15.
        const double scale = 1.0 + random->GetRangeValue(-1.5, 1.5) / radius;
        points->SetPoint(i, p[0] * scale, p[1] * scale, p[2] * scale);
    }
    return ball;
}

vtkSmartPointer<vtkActor> pickActorOf(vtkPolyData* polyData)
{
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(polyData);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    // The actor holds a reference to the mapper, which in turn keeps the mesh, so both outlive the
    // local handles here.
    return actor;
}

// A renderer in a window of the case's size, looking at a noisy ball from an oblique side; a
// placed (moved, turned, scaled) smaller ball in front of it, and a line across both, which the
// picker hits within its tolerance in world units.
struct ViewPickScene {
    vtkSmartPointer<CountingRenderWindow> window = vtkSmartPointer<CountingRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    // Members are initialised in the order of declaration, so ball has to stay above ballActor,
    // which is built from it. It is kept as a member because a locator must be built on the very
    // mesh that the actor shows.
    vtkSmartPointer<vtkPolyData> ball = noisyPickBall(60.0);
    vtkSmartPointer<vtkActor> ballActor = pickActorOf(ball);
    vtkSmartPointer<vtkActor> placedActor = pickActorOf(noisyPickBall(15.0));
    vtkSmartPointer<vtkActor> lineActor;

    explicit ViewPickScene(const meshtest::ViewCase& view)
    {
        window->SetSize(view.width, view.height);
        window->AddRenderer(renderer);
        renderer->SetViewport(view.viewport.data());
        placedActor->SetPosition(30.0, -70.0, 20.0);
        placedActor->RotateZ(35.0);
        // The uneven scale stretches the radius of 15 to about 15, 30 and 10.5 along the ball's
        // own axes before the turn and the move, so a picker that ignored part of the actor's
        // matrix would give other positions and normals.
        placedActor->SetScale(1.0, 2.0, 0.7);
        vtkNew<vtkLineSource> line;
        line->SetPoint1(-90.0, -80.0, 50.0);
        line->SetPoint2(90.0, -60.0, -40.0);
        line->Update();
        lineActor = pickActorOf(line->GetOutput());
        renderer->AddActor(ballActor);
        renderer->AddActor(placedActor);
        renderer->AddActor(lineActor);
        meshtest::lookObliquely(renderer->GetActiveCamera(), view.parallel);
        // The aspect follows the window size; a render computes it before any pick.
        renderer->ComputeAspect();
    }

    // Display points over the window, inside and outside the viewport, at whole and
    // fractional pixels.
    std::vector<std::array<double, 2>> pixels() const
    {
        // The grid has 15 x 15 points and runs one step past each edge: at a width of 640, i = -1
        // starts from -53.3 and i = 13 from 693.3. The remainders add fractions of a pixel, and
        // for -1 they are negative in C++, which moves those points further out.
        const int* size = window->GetSize();
        std::vector<std::array<double, 2>> points;
        for (int i = -1; i <= 13; ++i)
            for (int j = -1; j <= 13; ++j)
                points.push_back({size[0] * i / 12.0 + 0.25 * (j % 3), size[1] * j / 12.0 + 0.5 * (i % 2)});
        return points;
    }
};

void configurePicker(vtkCellPicker* picker, double tolerance, vtkActor* listed, vtkAbstractCellLocator* locator)
{
    // VTK takes the tolerance as a fraction of the window's diagonal: 0.01 in a 640 x 480 window,
    // whose diagonal is 800, means 8 pixels.
    picker->SetTolerance(tolerance);
    if (listed) {
        // The pick list has no effect until picking from it is switched on; after that, props
        // outside the list are passed over.
        picker->PickFromListOn();
        picker->AddPickList(listed);
    }
    if (locator) {
        picker->AddLocator(locator);
    }
}

std::vector<double> pickValues(const double* values, int count)
{
    // The getters return pointers into the object's own memory. A copy lets the values be compared
    // element by element, and keeps a record that later picks cannot overwrite.
    return std::vector<double>(values, values + count);
}

// Everything a caller reads back from a cell pick.
void expectSamePick(vtkCellPicker* expected, int expectedHit, vtkCellPicker* actual, int actualHit)
{
    EXPECT_EQ(actualHit, expectedHit);
    EXPECT_EQ(actual->GetViewProp(), expected->GetViewProp());
    EXPECT_EQ(actual->GetActor(), expected->GetActor());
    EXPECT_EQ(actual->GetRenderer(), expected->GetRenderer());
    EXPECT_EQ(actual->GetDataSet(), expected->GetDataSet());
    EXPECT_EQ(actual->GetCellId(), expected->GetCellId());
    EXPECT_EQ(actual->GetSubId(), expected->GetSubId());
    EXPECT_EQ(actual->GetPointId(), expected->GetPointId());
    EXPECT_EQ(pickValues(actual->GetPCoords(), 3), pickValues(expected->GetPCoords(), 3));
    EXPECT_EQ(pickValues(actual->GetPickPosition(), 3), pickValues(expected->GetPickPosition(), 3));
    EXPECT_EQ(pickValues(actual->GetPickNormal(), 3), pickValues(expected->GetPickNormal(), 3));
    EXPECT_EQ(pickValues(actual->GetMapperPosition(), 3), pickValues(expected->GetMapperPosition(), 3));
    EXPECT_EQ(pickValues(actual->GetSelectionPoint(), 3), pickValues(expected->GetSelectionPoint(), 3));
    EXPECT_EQ(actual->GetRenderer(), expected->GetRenderer());
    // A differing count has to end this function, because the loop below indexes both collections
    // by the expected one's length. The assertion returns from this helper alone; the calling test
    // carries on.
    ASSERT_EQ(actual->GetProp3Ds()->GetNumberOfItems(), expected->GetProp3Ds()->GetNumberOfItems());
    for (int i = 0; i < expected->GetProp3Ds()->GetNumberOfItems(); ++i) {
        EXPECT_EQ(actual->GetProp3Ds()->GetItemAsObject(i), expected->GetProp3Ds()->GetItemAsObject(i));
        EXPECT_EQ(pickValues(actual->GetPickedPositions()->GetPoint(i), 3),
                  pickValues(expected->GetPickedPositions()->GetPoint(i), 3));
    }
}

struct ViewPickerSetup {
    std::string name;
    double tolerance;
    bool listPlaced;
    bool locator;
};

const std::vector<ViewPickerSetup> kViewPickerSetups = {
    {"every prop, default tolerance", 0.000001, false, false},
    {"every prop, wide tolerance, a locator on the big ball", 0.01, false, true},
    {"the placed ball alone from the pick list", 0.005, true, false},
};

} // namespace

// To the last bit, on hits of the big ball, the placed ball and the line, and on misses.
TEST(ViewCellPicker, PicksWhatVtksCellPickerPicks)
{
    for (const meshtest::ViewCase& view : meshtest::kViewCases) {
        for (const ViewPickerSetup& setup : kViewPickerSetups) {
            SCOPED_TRACE(view.name + ", " + setup.name);
            // Both pickers work on this one scene, since actors, data sets and the renderer are
            // compared by address; separate scenes would differ in all of them.
            ViewPickScene scene(view);
            vtkNew<vtkStaticCellLocator> locator;
            // The locator is built on the same object that the big ball's mapper draws, which is
            // how the picker matches a locator to a prop.
            locator->SetDataSet(scene.ball);
            locator->BuildLocator();
            auto reference = vtkSmartPointer<vtkCellPicker>::New();
            vtkSmartPointer<vtkCellPicker> picker = mesh::newViewCellPicker();
            vtkActor* listed = setup.listPlaced ? scene.placedActor.Get() : nullptr;
            configurePicker(reference, setup.tolerance, listed, setup.locator ? locator.Get() : nullptr);
            configurePicker(picker, setup.tolerance, listed, setup.locator ? locator.Get() : nullptr);
            std::array<int, 3> hitsOn{};
            int misses = 0;
            for (const auto& pixel : scene.pixels()) {
                SCOPED_TRACE("at (" + std::to_string(pixel[0]) + ", " + std::to_string(pixel[1]) + ")");
                const int expectedHit = reference->Pick(pixel[0], pixel[1], 0.0, scene.renderer);
                const int actualHit = picker->Pick(pixel[0], pixel[1], 0.0, scene.renderer);
                expectSamePick(reference, expectedHit, picker, actualHit);
                misses += expectedHit == 0;
                hitsOn[0] += reference->GetActor() == scene.ballActor;
                hitsOn[1] += reference->GetActor() == scene.placedActor;
                hitsOn[2] += reference->GetActor() == scene.lineActor;
            }
            // These counts keep the comparison from passing on empty picks. They are taken from
            // the reference alone, as expectSamePick already ties the other picker to it. The big
            // ball is left out when the list admits only the placed one.
            EXPECT_GT(misses, 0);
            EXPECT_GT(hitsOn[1], 0) << "the placed ball is hit";
            if (!setup.listPlaced) {
                EXPECT_GT(hitsOn[0], 0) << "the big ball is hit";
            }
            // With a tolerance of 0.000001 the line is far thinner than a pixel, so a grid point
            // may well miss it; a hit is demanded just for the wide setting.
            if (setup.tolerance >= 0.01) {
                EXPECT_GT(hitsOn[2], 0) << "the line is hit within the tolerance";
            }
        }
    }
}

// VTK's picker converts through the renderer's own points and so marks it modified: the 3D view
// then draws its scene again.
TEST(ViewCellPicker, LeavesTheRendererAndItsCameraUnmodified)
{
    for (const meshtest::ViewCase& view : meshtest::kViewCases) {
        SCOPED_TRACE(view.name);
        ViewPickScene scene(view);
        vtkSmartPointer<vtkCellPicker> picker = mesh::newViewCellPicker();
        // The times are read after the scene is complete, so changes made while building it do not
        // count against the picker.
        const vtkMTimeType renderer = scene.renderer->GetMTime();
        const vtkMTimeType camera = scene.renderer->GetActiveCamera()->GetMTime();
        const vtkMTimeType window = scene.window->GetMTime();
        const std::vector<double> displayPoint = pickValues(scene.renderer->GetDisplayPoint(), 3);
        const std::vector<double> worldPoint = pickValues(scene.renderer->GetWorldPoint(), 4);
        int hits = 0;
        for (const auto& pixel : scene.pixels())
            hits += picker->Pick(pixel[0], pixel[1], 0.0, scene.renderer);
        EXPECT_GT(hits, 0);
        EXPECT_EQ(scene.renderer->GetMTime(), renderer);
        EXPECT_EQ(scene.renderer->GetActiveCamera()->GetMTime(), camera);
        EXPECT_EQ(scene.window->GetMTime(), window);
        EXPECT_EQ(pickValues(scene.renderer->GetDisplayPoint(), 3), displayPoint);
        EXPECT_EQ(pickValues(scene.renderer->GetWorldPoint(), 4), worldPoint);
        EXPECT_EQ(scene.window->renderCount, 0);

        auto reference = vtkSmartPointer<vtkCellPicker>::New();
        // Index 40 is i = 1, j = 9, as j runs fastest: about (53.3, 360.5) in the 640 x 480
        // window. Hit or miss does not matter here, only that the time moves, which shows that the
        // checks above can fail.
        reference->Pick(scene.pixels()[40][0], scene.pixels()[40][1], 0.0, scene.renderer);
        EXPECT_GT(scene.renderer->GetMTime(), renderer) << "VTK's own pick marks the renderer modified";
    }
}
