/*
 * Drives the crop step with mouse clicks in the 3D view and records what the cut leaves.
 * goToCropStep fills the CropStep that the later stages rely on, so both complete runs begin with
 * it. cropLegAt then clicks its own loop from two sides, while cutAroundTheCrown works out pixels
 * from a DomeFrame and hands them to clickLoopAndApply. Pixels depend on the camera, so the view
 * is set before a point is projected. A run that cannot go on returns false with the reason in
 * why, and results recorded up to then stay in the output struct.
 */
#include "CrownCircleCrop.h"

#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "geometry/crop/CropToolIds.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModule.h"
#include "support/TestEnvironment.h"
#include "tools/crop/CropHandler.h"
#include "ui/panels/CropTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <vtkCamera.h>
#include <vtkMath.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace fendral::test {

bool goToCropStep(app::WorkspaceState& state, app::AppShellWindow* shell, CropStep& step, std::string& why)
{
    if (!goToStep(state, QStringLiteral("crop"), &why))
        return false;
    // A reference, so each poll of the wait below writes straight into step.page. It can still be
    // null after a time-out, which is why the message tests it before asking anything of it.
    ui::CropTool*& page = step.page;
    if (!waitUntil(
            [&] {
                page = shell->findChild<ui::CropTool*>();
                return page && page->isVisible() && page->markerToolActive();
            },
            30000)) {
        why = "the crop page is not shown with the point tool on: page " +
              std::string(page ? (page->isVisible() ? "visible" : "hidden") : "missing") + ", point tool " +
              (page && page->markerToolActive() ? "on" : "off") + ", step " +
              state.workspace->model()->currentStepKey().toStdString();
        return false;
    }
    // A null tool container and a container without the tool both end as a null handler, so the
    // single check below covers both.
    step.handler =
        state.toolContainer ? state.toolContainer->getTool<tools::crop::CropHandler>(core::ToolCrop) : nullptr;
    if (!step.handler) {
        why = "the crop handler was not made";
        return false;
    }
    return true;
}

// The clicks are widget pixels that must already match the current camera, because nothing here
// projects them again. On false, markersPlaced and loopClosed may already be filled, but the
// buttons may not be.
bool clickLoopAndApply(app::WorkspaceState& state, app::AppShellWindow* shell, const CropStep& step,
                       const std::vector<QPoint>& clicks, const QString& picture, LoopResult& result, std::string& why)
{
    mesh::MarkerHandler* markers = state.meshModule->markerHandler();
    for (const QPoint& at : clicks) {
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, at);
        settle(400);
    }
    // Counted after the closing click, which is expected to add no marker: eleven clicks round the
    // crown should give ten.
    result.markersPlaced = static_cast<int>(markers->markers.size());
    result.loopClosed = step.handler->loopClosed();
    grabScreen(shell, picture + QStringLiteral("2_loop_closed"));
    if (!applyCrop(step.page, &why))
        return false;
    result.pieces = step.handler->pieceCount();
    settle(300);
    grabScreen(shell, picture + QStringLiteral("3_pieces"));
    // The toggle is simply the first button found on the selection page, so adding a button ahead
    // of it would change what is clicked. value(0) yields null for an empty list, which the check
    // below catches.
    result.toggle = step.page->selectionPage()->findChildren<QPushButton*>().value(0);
    result.confirm = step.page->findChild<QPushButton*>(QStringLiteral("tutorial.insoles.crop.confirmButton"));
    if (!result.toggle || !result.confirm) {
        why = "the selection page lacks its buttons";
        return false;
    }
    return true;
}

namespace {

// The leg's points at one height, and their mean.
struct LegSection {
    core::Vec3 centre{0, 0, 0};
    std::vector<core::Vec3> ring;

    // Takes a slab just under 3 mm thick: for height 100, points with z between 98.5 and 101.5. If
    // none lie there, ring stays empty, the mean loop never runs and centre stays at the origin.
    LegSection(vtkPolyData* mesh, double height)
    {
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            const double* p = mesh->GetPoint(i);
            if (std::abs(p[2] - height) < 1.5)
                ring.push_back({p[0], p[1], p[2]});
        }
        for (const core::Vec3& p : ring)
            centre = centre + p * (1.0 / double(ring.size()));
    }
    // The point most nearly in that direction (degrees round z) from the centre.
    core::Vec3 at(double degrees) const
    {
        const double a = vtkMath::RadiansFromDegrees(degrees);
        core::Vec3 best = centre;
        double most = -1e300;
        for (const core::Vec3& p : ring) {
            // Splits the offset from the centre into a part along the wanted direction and a part
            // beside it. Sideways distance costs four times: 45 along and 0 across scores 45,
            // while 46 along and 1 across scores only 42. Points on the far side have a negative
            // along and lose. The result is a real mesh point, so the leg need not be round; an
            // empty ring returns the centre.
            const double along = (p[0] - centre[0]) * std::cos(a) + (p[1] - centre[1]) * std::sin(a);
            const double across = std::abs(-(p[0] - centre[0]) * std::sin(a) + (p[1] - centre[1]) * std::cos(a));
            if (along - 4.0 * across > most) {
                most = along - 4.0 * across;
                best = p;
            }
        }
        return best;
    }
};

} // namespace

bool cropLegAt(app::WorkspaceState& state, app::AppShellWindow* shell, double height, bool keepLower,
               const QString& picture, LegCrop& out, std::string& why)
{
    CropStep step;
    if (!goToCropStep(state, shell, step, why))
        return false;
    // Measured before the cut, because confirming changes the working mesh and these ends are
    // needed to recognise the wanted piece.
    double bounds[6];
    workingMesh(state)->polyData->GetBounds(bounds);
    const LegSection section(workingMesh(state)->polyData, height);
    const auto lookFrom = [&](double degrees) {
        const double a = vtkMath::RadiansFromDegrees(degrees);
        lookAt(state, section.centre, {std::cos(a), std::sin(a), 0.0}, {0.0, 0.0, 1.0}, 800.0, 300);
    };
    // Projects at the moment of the click, so the pixel follows whichever side lookFrom chose
    // last.
    const auto click = [&](double degrees) {
        const core::Vec3 p = section.at(degrees);
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, widgetPointOf(state.vtkWidget, p.data()));
        settle(400);
    };
    // Seen from 270 degrees, the clicks at 200 to 340 are at most 70 degrees off the middle, so
    // they lie on the near side. The same holds for 20 to 160 seen from 90.
    lookFrom(270.0);
    for (double degrees : {200.0, 245.0, 295.0, 340.0})
        click(degrees);
    lookFrom(90.0);
    for (double degrees : {20.0, 65.0, 115.0, 160.0})
        click(degrees);
    // The first point, at 200 degrees, is on the far side when seen from 90, so the view turns
    // back before it is clicked again to close the loop.
    lookFrom(270.0);
    click(200.0);
    out.markersPlaced = static_cast<int>(state.meshModule->markerHandler()->markers.size());
    grabScreen(shell, picture + QStringLiteral("crop_loop"));
    if (!applyCrop(step.page, &why))
        return false;
    out.pieces = step.handler->pieceCount();
    if (out.pieces != 2) {
        why = "the loop did not part the leg in two";
        return false;
    }
    QPushButton* toggle = step.page->selectionPage()->findChildren<QPushButton*>().value(0);
    QPushButton* confirm = step.page->findChild<QPushButton*>(QStringLiteral("tutorial.insoles.crop.confirmButton"));
    if (!toggle || !confirm) {
        why = "the selection page lacks its buttons";
        return false;
    }
    // The wanted piece is the one reaching within 1 mm of the leg's original end. For a leg from 0
    // to 300 cut at 150 with keepLower, a piece starting at 0 passes and one starting near 150
    // makes the toggle be clicked.
    for (int k = 0; k < 2; ++k) {
        double piece[6];
        step.handler->piece(step.handler->selectedIndex())->GetBounds(piece);
        if (keepLower ? piece[4] < bounds[4] + 1.0 : piece[5] > bounds[5] - 1.0)
            break;
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle(200);
    }
    QTest::mouseClick(confirm, Qt::LeftButton);
    waitUntil([&] { return !step.page->selectionShown(); }, 30000);
    double kept[6];
    workingMesh(state)->polyData->GetBounds(kept);
    out.keptLow = kept[4];
    out.keptHigh = kept[5];
    grabScreen(shell, picture + QStringLiteral("cropped"));
    return true;
}

// Signed distance from the rim plane along the unit axis: positive towards the crown, negative
// beyond the rim.
double DomeFrame::heightOf(const double* x) const
{
    return (x[0] - rimCentre[0]) * axis[0] + (x[1] - rimCentre[1]) * axis[1] + (x[2] - rimCentre[2]) * axis[2];
}

// A null or empty piece gives the inverted range 1e300 to -1e300, which changes nothing when
// callers take a maximum.
std::pair<double, double> DomeFrame::heightRange(vtkPolyData* piece) const
{
    double low = 1e300;
    double high = -1e300;
    for (vtkIdType i = 0; piece && i < piece->GetNumberOfPoints(); ++i) {
        const double h = heightOf(piece->GetPoint(i));
        low = std::min(low, h);
        high = std::max(high, h);
    }
    return {low, high};
}

// Expects a half sphere whose axis runs along x, y or z. Its box is shortest along that axis:
// radius 100 gives about 200 by 200 by 100, so the short side is both the height and the radius.
DomeFrame frameOfDome(vtkPolyData* dome)
{
    double bounds[6];
    dome->GetBounds(bounds);
    int k = 0;
    for (int i = 1; i < 3; ++i) {
        if (bounds[2 * i + 1] - bounds[2 * i] < bounds[2 * k + 1] - bounds[2 * k])
            k = i;
    }
    const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    // Largest squared distance from the middle line within 5 % of each end. The rim is the wide
    // end: for radius 100 the crown's slab reaches only about 31 mm out, the rim's about 100.
    // Squares suffice for comparing.
    double spreadLow = 0.0;
    double spreadHigh = 0.0;
    const double extent = bounds[2 * k + 1] - bounds[2 * k];
    for (vtkIdType i = 0; i < dome->GetNumberOfPoints(); ++i) {
        const double* p = dome->GetPoint(i);
        double across = 0.0;
        for (int m = 0; m < 3; ++m)
            across += m == k ? 0.0 : (p[m] - centre[m]) * (p[m] - centre[m]);
        if (p[k] < bounds[2 * k] + 0.05 * extent)
            spreadLow = std::max(spreadLow, across);
        if (p[k] > bounds[2 * k + 1] - 0.05 * extent)
            spreadHigh = std::max(spreadHigh, across);
    }
    DomeFrame frame;
    const bool rimLow = spreadLow > spreadHigh;
    for (int m = 0; m < 3; ++m) {
        frame.rimCentre[m] = centre[m];
        frame.axis[m] = 0.0;
    }
    frame.rimCentre[k] = rimLow ? bounds[2 * k] : bounds[2 * k + 1];
    frame.axis[k] = rimLow ? 1.0 : -1.0;
    frame.radius = extent;
    return frame;
}

bool cutAroundTheCrown(app::WorkspaceState& state, app::AppShellWindow* shell, const QString& picture, CrownCut& out,
                       std::string& why)
{
    const double pi = std::acos(-1.0);
    // Polar angle of the circle, measured from the crown. With radius 100 the ring has a radius of
    // about 64.3 and lies about 76.6 above the rim.
    const double crownPolar = 40.0 * pi / 180.0;
    CropStep step;
    if (!goToCropStep(state, shell, step, why))
        return false;
    tools::crop::CropHandler* handler = step.handler;
    const DomeFrame frame = frameOfDome(workingMesh(state)->polyData);
    out.frame = frame;
    out.domeHeight = frame.radius;
    // Two directions across the axis.
    double across[3] = {1.0, 0.0, 0.0};
    // The helper must not be parallel to the axis, or the cross product would be zero and u would
    // have no direction.
    if (std::abs(frame.axis[0]) > 0.9) {
        across[0] = 0.0;
        across[1] = 1.0;
    }
    double u[3];
    vtkMath::Cross(frame.axis, across, u);
    vtkMath::Normalize(u);
    double v[3];
    vtkMath::Cross(frame.axis, u, v);
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    double focal[3];
    double eye[3];
    // Both points lie on the axis, so the camera looks straight down on the crown. That is why u,
    // which is perpendicular to the axis, serves as the view's up direction.
    for (int k = 0; k < 3; ++k) {
        focal[k] = frame.rimCentre[k] + 0.6 * frame.radius * frame.axis[k];
        eye[k] = frame.rimCentre[k] + 6.0 * frame.radius * frame.axis[k];
    }
    for (vtkCamera* camera : {renderer->GetActiveCamera(), state.vtkWidget->sharedCamera()}) {
        camera->SetFocalPoint(focal);
        camera->SetPosition(eye);
        camera->SetViewUp(u);
    }
    renderer->ResetCameraClippingRange();
    state.vtkWidget->update();
    settle(300);
    grabScreen(shell, picture + QStringLiteral("1_from_above"));

    const double ring = frame.radius * std::sin(crownPolar);
    out.circleHeight = frame.radius * std::cos(crownPolar);
    std::vector<QPoint> clicks;
    // Dividing an arc length by the ring's radius gives the angle: 8 / 64.3 is about 0.124 rad, or
    // 7 degrees short of the first point. The loop is thus closed by a near hit, not an exact one.
    for (int i = 0; i < 11; ++i) {
        // The eleventh lands 8 mm from the first point (the spacing is about 40 mm).
        const double angle = i < 10 ? i * 2.0 * pi / 10.0 : -8.0 / ring;
        double p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = frame.rimCentre[k] + out.circleHeight * frame.axis[k] +
                   ring * (std::cos(angle) * u[k] + std::sin(angle) * v[k]);
        clicks.push_back(widgetPointOf(state.vtkWidget, p));
    }
    LoopResult loop;
    if (!clickLoopAndApply(state, shell, step, clicks, picture, loop, why))
        return false;
    out.markersPlaced = loop.markersPlaced;
    out.loopClosed = loop.loopClosed;
    out.pieces = loop.pieces;
    // Toggle until the crown is the piece to keep (at most once round the pieces).
    const double crownHeight = frame.radius - 1.0;
    // With radius 100 the crown piece must reach 99, while the rest ends near 77, so the two
    // cannot be confused.
    for (int k = 0; k < out.pieces && frame.heightRange(handler->piece(handler->selectedIndex())).second < crownHeight;
         ++k) {
        QTest::mouseClick(loop.toggle, Qt::LeftButton);
        settle(200);
    }
    vtkPolyData* chosen = handler->piece(handler->selectedIndex());
    if (!chosen) {
        why = "no piece is selected";
        return false;
    }
    std::tie(out.chosenLowest, out.chosenHighest) = frame.heightRange(chosen);
    // Starts below any real height, and stays there if no other piece exists. Taken before
    // confirming, while the handler still offers the pieces.
    out.otherHighest = -1e300;
    for (int k = 0; k < out.pieces; ++k) {
        if (k != handler->selectedIndex())
            out.otherHighest = std::max(out.otherHighest, frame.heightRange(handler->piece(k)).second);
    }
    grabScreen(shell, picture + QStringLiteral("4_crown_chosen"));
    QTest::mouseClick(loop.confirm, Qt::LeftButton);
    waitUntil([&] { return !step.page->selectionShown(); }, 30000);
    out.keptLowest = frame.heightRange(workingMesh(state)->polyData).first;
    settle(300);
    grabScreen(shell, picture + QStringLiteral("5_confirmed"));
    return true;
}

bool writeNoisyDomeScan(const QString& path, unsigned seed)
{
    auto dome = corpus::openDome(100.0, 250, 400);
    corpus::addScanNoise(dome, 0.2, 0.3, seed);
    return writeScanFile(dome, path);
}

// For radius 100 the limits are: kept piece above about 68.6, the rest below about 84.6. EXPECT
// checks do not stop at a failure, so one run reports every limit that was missed.
void expectCrownKeptAlongTheCircle(const CrownCut& cut)
{
    EXPECT_EQ(cut.markersPlaced, 10);
    EXPECT_TRUE(cut.loopClosed);
    EXPECT_EQ(cut.pieces, 2) << "the circle parts the dome in two: the crown and the rest";
    // The spline between ten points bulges and dips a few millimetres about the circle.
    EXPECT_GT(cut.chosenHighest, cut.domeHeight - 1.0) << "the crown is the piece kept";
    EXPECT_GT(cut.chosenLowest, cut.circleHeight - 8.0) << "the kept piece stops at the circle";
    EXPECT_LT(cut.otherHighest, cut.circleHeight + 8.0) << "the rest holds nothing of the crown";
    EXPECT_NEAR(cut.keptLowest, cut.chosenLowest, 1e-6) << "confirm keeps the crown side";
}

} // namespace fendral::test
