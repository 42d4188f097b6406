// The sand brush and the auto-fill as the user sees them: the handler wired to the program's
// 3D view, strokes dragged with the mouse through the view's input router, pictures from the
// X screen of a head whose back-right quarter is flattened, seen from above.
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/HelmetStepRecipes.h"
#include "tools/shellfeatures/ShellFeatureScreenApp.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "tools/shellfeatures/symmetry/CranialSymmetryHandler.h"
#include "tools/shellfeatures/symmetry/SymmetryTestHeads.h"
#include "ui/panels/HsdLayerEvents.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/NavCube.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkOpenGLWidget.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QSurfaceFormat>
#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <array>
#include <cmath>
#include <cstdlib>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

// Where a world point shows in the widget (logical pixels, y down).
QPoint symmetryScreenWidgetPoint(vtkRenderer* renderer, const QWidget& view, double x, double y, double z)
{
    // VTK's display coordinates are device pixels counted from the bottom left, while Qt's widget
    // positions are logical pixels from the top left. So both values are divided by the pixel
    // ratio and y is subtracted from the height: with ratio 2 and height 480, display (480, 700)
    // becomes (240, 130).
    renderer->SetWorldPoint(x, y, z, 1.0);
    renderer->WorldToDisplay();
    double display[3];
    renderer->GetDisplayPoint(display);
    const double ratio = view.devicePixelRatioF();
    return QPoint(static_cast<int>(std::lround(display[0] / ratio)),
                  view.height() - static_cast<int>(std::lround(display[1] / ratio)));
}

// Mean colour distance over a box of two pictures of the same view.
double symmetryScreenMeanDistance(const QImage& a, const QImage& b, const QRect& box)
{
    double sum = 0.0;
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            sum += test::pixelDistance(a.pixel(x, y), b.pixel(x, y));
            ++count;
        }
    }
    // An empty box yields 0 instead of dividing by zero.
    return count > 0 ? sum / count : 0.0;
}

// The mesh model, noting the cursor whenever the head landmarks are asked for: the handler
// asks for them as it starts a whole-head computation.
class SymmetryScreenMeshModule : public mesh::MeshModule {
public:
    using mesh::MeshModule::MeshModule;
    // The base method is const, so the flag written here has to be mutable. The result is still
    // the base class's, which keeps the handler working on the real markers.
    mesh::HeadMarkerHandler* headMarkerHandler() const override
    {
        // Qt returns null when no override cursor is set, hence the null check before reading its
        // shape.
        const QCursor* cursor = QGuiApplication::overrideCursor();
        // Once true, the flag stays true: a later call made without the wait cursor doesn't erase
        // what an earlier one saw.
        waitCursorSeen = waitCursorSeen || (cursor && cursor->shape() == Qt::WaitCursor);
        return mesh::MeshModule::headMarkerHandler();
    }
    mutable bool waitCursorSeen = false;
};

} // namespace

TEST(CranialSymmetryScreen, StrokesAndTheFillShowOnTheFlattenedSideAndUndoTakesThemBack)
{
    if (!test::startShellFeatureScreenApp()) {
        GTEST_SKIP() << "needs an X server ($DISPLAY) for OpenGL";
    }
    core::EventBus bus;
    core::CommandManager commands(&bus);
    viewport::VtkWidget view(nullptr, &bus, false);
    view.interactorStyle()->installToolModeHandlers({&tools::addHelmetToolModeHandlers});
    view.resize(480, 480);
    view.show();
    ASSERT_TRUE(test::waitUntil([&view]() { return view.navCube()->isInitialised(); }));
    vtkRenderer* renderer = view.mainRenderingHandler()->renderer();
    ASSERT_NE(renderer, nullptr);

    test::FlatHeadShape shape;
    shape.flatMm = 10.0;
    shape.noiseMm = 0.2;
    SymmetryScreenMeshModule meshes(&bus);
    // The head is installed before the handler exists, and the pointer fetched next is used until
    // the end of the test to read the points back.
    meshes.meshHandler()->setMesh("default", mesh::Mesh(test::makeFlatHead(shape)));
    mesh::Mesh* working = meshes.meshHandler()->getMesh("default");
    // Equal channels make the untinted head neutral grey, so blue minus red stays near 0 under
    // white light and any tint shows up as a difference.
    working->actor->GetProperty()->SetColor(0.75, 0.75, 0.75);
    renderer->AddActor(working->actor);
    vtkCamera* camera = renderer->GetActiveCamera();
    // The camera looks down the z axis with y up, so x runs to the right in the picture and the
    // back of the head (y < 0) lies at the bottom. ResetCamera then fits the distance to the
    // visible actors but keeps this direction, so the 700 settles the direction, not the final
    // zoom.
    camera->SetFocalPoint(0.0, 0.0, 60.0);
    camera->SetPosition(0.0, 0.0, 700.0);
    camera->SetViewUp(0.0, 1.0, 0.0);
    renderer->ResetCamera();

    // The dependencies point to locals declared above. Locals are destroyed in reverse order, so
    // the handler, declared after them, goes first and never outlives what it refers to.
    CranialSymmetryHandlerDeps deps;
    deps.bus = &bus;
    deps.meshModule = &meshes;
    deps.mainRenderer = [renderer]() -> vtkRenderer* { return renderer; };
    deps.setToolMode = [&view](int toolId) { view.interactorStyle()->setToolMode(toolId); };
    deps.sceneView = [&view]() { return view.sceneView(); };
    deps.commands = &commands;
    CranialSymmetryHandler handler(std::move(deps));
    // Everything below drives the handler through the bus, so it must be subscribed before the
    // first publish.
    handler.subscribeToEvents();

    const auto showAndTake = [&](const QString& name) {
        view.sceneView()->render();
        return test::settledScreenPictureOf(&view, name);
    };
    const QImage before = showAndTake(QStringLiteral("cranial_symmetry_before"));
    const QRect area = test::deviceRectIn(before, &view);
    const QPoint origin = area.topLeft();
    const auto boxAround = [&](double x, double y, double z, int half) {
        // The widget point is in logical pixels but the picture is in device pixels, so it is
        // scaled up and then shifted by the view's corner within the picture. A half size of 12
        // gives a box of 25 by 25 pixels.
        const QPoint centre = symmetryScreenWidgetPoint(renderer, view, x, y, z) * view.devicePixelRatioF();
        return QRect(origin + centre - QPoint(half, half), QSize(2 * half + 1, 2 * half + 1));
    };

    bus.publish(HsdCranialStepActiveChangedEvent{true});
    bus.publish(ui::HsdSymmetryToggleRequestedEvent{true});
    // Checked straight after publishing, with no wait in between: the events have to be handled
    // within publish itself.
    ASSERT_TRUE(handler.viewActive());
    EXPECT_TRUE(meshes.waitCursorSeen) << "a wait cursor while the deviation is computed";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "and gone afterwards";

    // The map shows on the head: the flattened quarter blue, the even front white, both grey
    // before.
    const auto meanColour = [](const QImage& picture, const QRect& box) {
        double sum[3] = {0.0, 0.0, 0.0};
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                sum[0] += c.red();
                sum[1] += c.green();
                sum[2] += c.blue();
                ++count;
            }
        }
        return std::array<double, 3>{sum[0] / count, sum[1] / count, sum[2] / count};
    };
    // The two boxes are half a turn apart about the vertical axis: one on the flattened back
    // right, the other on the untouched front left.
    const QRect flattenedBox = boxAround(38.0, -45.0, 105.0, 12);
    const QRect evenBox = boxAround(-38.0, 45.0, 105.0, 12);
    const QImage mapped = showAndTake(QStringLiteral("cranial_symmetry_map"));
    for (const QImage* picture : {&before, &mapped}) {
        const auto even = meanColour(*picture, evenBox);
        EXPECT_LT(std::abs(even[2] - even[0]), 12.0) << "no tint where both sides agree";
    }
    const auto flatBefore = meanColour(before, flattenedBox);
    const auto flatMapped = meanColour(mapped, flattenedBox);
    EXPECT_LT(std::abs(flatBefore[2] - flatBefore[0]), 12.0);
    // Blue minus red measures the tint: a mean of (150, 170, 200) gives 50 and passes, while a
    // grey gives about 0.
    EXPECT_GT(flatMapped[2] - flatMapped[0], 30.0) << "blue where the head is flatter than its mirror image";

    // A stroke dragged over the flattened back-right quarter (x > 0, y < 0).
    const std::vector<double> unsanded = [&]() {
        // The coordinates are copied out as x, y, z per point because the pointer from GetPoint
        // refers to VTK's own storage. This has to happen before the stroke moves any point.
        std::vector<double> values;
        for (vtkIdType i = 0; i < working->polyData->GetNumberOfPoints(); ++i) {
            const double* p = working->polyData->GetPoint(i);
            values.insert(values.end(), p, p + 3);
        }
        return values;
    }();
    const QPoint strokeFrom = symmetryScreenWidgetPoint(renderer, view, 30.0, -40.0, 110.0);
    const QPoint strokeTo = symmetryScreenWidgetPoint(renderer, view, 45.0, -50.0, 100.0);
    // The brush cursor rests where the stroke will end in every later picture.
    QTest::mouseMove(&view, strokeTo);
    // This picture, with map and brush cursor already showing, is the reference for the stroke and
    // the undo, so neither of them counts as a change.
    const QImage hovering = showAndTake(QStringLiteral("cranial_symmetry_hovering"));
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, strokeFrom);
    for (int i = 1; i <= 12; ++i) {
        // Dividing by 12.0 keeps the fraction: i = 6 lands halfway, and i = 12 exactly on the end
        // point. An integer division would hold the mouse at the start until the last step.
        QTest::mouseMove(&view, strokeFrom + (strokeTo - strokeFrom) * (i / 12.0));
        // qWait runs the event loop, so each move can be processed before the next one arrives.
        QTest::qWait(40);
    }
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, strokeTo);
    ASSERT_TRUE(handler.uncommitted()) << "the router's stroke reached the handler";

    const QImage stroked = showAndTake(QStringLiteral("cranial_symmetry_stroked"));
    const QRect brushed = boxAround(38.0, -45.0, 105.0, 12);
    const QRect farSide = boxAround(-38.0, 45.0, 105.0, 12);
    EXPECT_GT(symmetryScreenMeanDistance(hovering, stroked, brushed), 1.0) << "the shading changed under the brush";
    EXPECT_LT(symmetryScreenMeanDistance(hovering, stroked, farSide), 0.5) << "the opposite side stays";

    // The fill pushes the flattened silhouette out towards its mirror image.
    const double flatRadius = 71.0 / std::sqrt(2.0);
    // The point lies at 45 degrees towards the back right, 71 from the axis: 71 / sqrt(2) is about
    // 50.2, so x = 50.2 and y = -50.2. The box around it is 9 by 9, or 81 pixels.
    const QRect flatCorner = boxAround(flatRadius, -flatRadius, 60.0, 4);
    // A column just inside the view's left edge, clear of the head, stands for the background.
    const int background = area.left() + 5;
    const double headBefore = test::shareUnlikeBackground(before, flatCorner, background);
    bus.publish(ui::HsdSymmetryAutoFillRequestedEvent{});
    const QImage filled = showAndTake(QStringLiteral("cranial_symmetry_filled"));
    EXPECT_LT(headBefore, 0.3) << "the flattened corner lies inside the mirrored outline";
    // Of the 81 pixels at least 57 must now differ from the background, against at most 24 before
    // the fill.
    EXPECT_GT(test::shareUnlikeBackground(filled, flatCorner, background), 0.7);

    // One commit, one undo: the head and the picture are as they were.
    bus.publish(ui::HsdSymmetryCommitRequestedEvent{});
    // The stroke and the fill were both pending, and the commit turns them into a single command.
    ASSERT_EQ(commands.undoStack().size(), 1u);
    ASSERT_TRUE(commands.undo());
    std::vector<double> restored;
    for (vtkIdType i = 0; i < working->polyData->GetNumberOfPoints(); ++i) {
        const double* p = working->polyData->GetPoint(i);
        restored.insert(restored.end(), p, p + 3);
    }
    // Compared exactly, without a tolerance: undo has to bring back the very same coordinates, not
    // merely close ones.
    EXPECT_EQ(restored, unsanded);
    const QImage undone = showAndTake(QStringLiteral("cranial_symmetry_undone"));
    EXPECT_LT(test::shareUnlikeBackground(undone, flatCorner, background), 0.3);
    EXPECT_LT(symmetryScreenMeanDistance(hovering, undone, brushed), 0.5);

    // Switched off, the head has its own colour again.
    bus.publish(ui::HsdSymmetryToggleRequestedEvent{false});
    const QImage unmapped = showAndTake(QStringLiteral("cranial_symmetry_map_off"));
    // The reference is now the first picture, since it too was taken with the symmetry view off.
    EXPECT_LT(symmetryScreenMeanDistance(before, unmapped, flattenedBox), 1.0);
}
