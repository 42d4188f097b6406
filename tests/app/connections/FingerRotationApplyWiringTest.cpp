// The finger rotation page's Make Permanent wired to the real handlers: a click while rotating
// makes the rotated pose the starting shape of the next rotations, and the page says what
// happened.
#include "app/connections/FingerRotationConnectionBinder.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/fingers/FingerToolIds.h"
#include "support/TestEnvironment.h"
#include "tools/fingers/FingerRotationFixture.h"
#include "ui/panels/FingerRotationTool.h"
#include "viewport/NeighbourInputEvents.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <vtkPoints.h>

#include <vector>

using namespace fendral;
namespace fr = fendral::tools::fingers;

namespace {

std::vector<double> pointsOf(vtkPolyData* mesh)
{
    std::vector<double> values;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        values.insert(values.end(), p, p + 3);
    }
    return values;
}

// The page bound to the fixture's bus, shown. The tool system's part is played by hand: when
// the rotation switch asks for the rotation tool, the handler is activated and the active
// tool announced, as the workspace does.
struct WiredPage {
    QCoreApplication* app = test::guiApp();
    fingertest::FingerRotationFixture f{false, nullptr};
    ui::FingerRotationTool page;
    std::shared_ptr<std::vector<fr::FingerRotationApplyFinishedEvent>> finished =
        f.events.record<fr::FingerRotationApplyFinishedEvent>();

    WiredPage()
    {
        app::FingerRotationConnectionBinder::bind(&page, f.events.bus.get(), nullptr);
        page.show();
        f.startStep("Splint");
    }

    void startRotating(int segmentId)
    {
        page.segmentList()->setCurrentRow(page.rowOf(segmentId));
        ASSERT_TRUE(page.rotationToggle()->isEnabled());
        QTest::mouseClick(page.rotationToggle(), Qt::LeftButton);
        f.rotation->activate();
        f.events.bus->publish(core::ActiveToolChangedEvent{core::ToolFingerRotation});
        ASSERT_TRUE(page.rotationToggle()->isChecked());
    }

    void turnAboutY(double degrees)
    {
        f.rotation->beginAngleEdit(1);
        f.rotation->setAngle(1, degrees);
        f.rotation->endAngleEdit(1, true);
    }
};

} // namespace

TEST(FingerRotationApplyWiring, MakePermanentKeepsThePoseAndTheNextRotationStartsFromIt)
{
    WiredPage w;
    w.f.lassoIndex();
    EXPECT_FALSE(w.page.applyButton()->isEnabled()) << "nothing rotates before the switch is on";
    w.startRotating(3);
    const std::vector<double> start = pointsOf(w.f.mesh());
    w.turnAboutY(40.0);
    const std::vector<double> rotated = pointsOf(w.f.mesh());
    ASSERT_NE(rotated, start);
    ASSERT_TRUE(w.page.applyButton()->isEnabled());

    QTest::mouseClick(w.page.applyButton(), Qt::LeftButton);
    ASSERT_EQ(w.finished->size(), 1u);
    EXPECT_TRUE(w.finished->back().success);
    EXPECT_EQ(pointsOf(w.f.mesh()), rotated) << "making the pose permanent does not move it";
    EXPECT_EQ(w.f.rotation->states().at(3).gizmoAngles, (core::Vec3{0, 0, 0}));
    EXPECT_EQ(w.page.statusLabel()->text(), core::Lang::s("finger_rotation_applied"));

    // Angle 0 is now the made-permanent pose, not the scan's first one.
    w.turnAboutY(0.0);
    EXPECT_EQ(pointsOf(w.f.mesh()), rotated);

    // Switching rotation off takes the control away; a click then asks for nothing.
    QTest::mouseClick(w.page.rotationToggle(), Qt::LeftButton);
    EXPECT_FALSE(w.page.applyButton()->isEnabled());
    QTest::mouseClick(w.page.applyButton(), Qt::LeftButton);
    EXPECT_EQ(w.finished->size(), 1u);
}

TEST(FingerRotationApplyWiring, WithNoSegmentToRotateThePageSaysThereIsNothingToMakePermanent)
{
    WiredPage w;
    w.f.rotation->activate();
    w.f.events.bus->publish(core::ActiveToolChangedEvent{core::ToolFingerRotation});
    ASSERT_TRUE(w.page.applyButton()->isEnabled());
    QTest::mouseClick(w.page.applyButton(), Qt::LeftButton);
    ASSERT_EQ(w.finished->size(), 1u);
    EXPECT_FALSE(w.finished->back().success);
    EXPECT_EQ(w.page.statusLabel()->text(), core::Lang::s("finger_rotation_apply_nothing"));

    // A lasso edit holds the page: the control waits for its Confirm or Cancel.
    w.f.events.bus->publish(viewport::FingerRotationLassoEditModeChangedEvent{true});
    EXPECT_FALSE(w.page.applyButton()->isEnabled());
    w.f.events.bus->publish(viewport::FingerRotationLassoEditModeChangedEvent{false});
    EXPECT_TRUE(w.page.applyButton()->isEnabled());
}
