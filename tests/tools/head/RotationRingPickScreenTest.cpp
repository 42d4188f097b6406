// The head's rotation rings in a real 3D view are picked on every hover: the ring picked is the
// one drawn under the pointer, found without drawing the window.

#include "core/events/EventBus.h"
#include "support/RenderCounter.h"
#include "tools/head/RotationRingSet.h"
#include "tools/shellfeatures/ShellFeatureScreenApp.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkProp.h>
#include <vtkPropPicker.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

using namespace fendral;
using namespace fendral::tools::headanalysis;

namespace {

// The ring a hardware pick finds drawn at the pixel: 0, 1 or 2 for the ring about x, y or z
// (the one thinnest along its axis), -1 for none.
int drawnRingAt(int x, int y, vtkRenderer* renderer)
{
    auto picker = vtkSmartPointer<vtkPropPicker>::New();
    if (!picker->PickProp(x, y, renderer))
        return -1;
    const double* bounds = picker->GetViewProp()->GetBounds();
    std::array<double, 3> extent{};
    for (int axis = 0; axis < 3; ++axis)
        extent[static_cast<std::size_t>(axis)] = bounds[2 * axis + 1] - bounds[2 * axis];
    return static_cast<int>(std::min_element(extent.begin(), extent.end()) - extent.begin());
}

} // namespace

TEST(RotationRingPickScreen, PicksTheRingDrawnUnderThePointerWithoutDrawing)
{
    if (!test::startShellFeatureScreenApp())
        GTEST_SKIP() << "needs an X server";
    core::EventBus bus;
    viewport::VtkWidget view{nullptr, &bus, false};
    view.resize(640, 480);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    vtkRenderer* renderer = view.mainRenderingHandler()->renderer();
    RotationRingSet rings;
    const double centre[3] = {0.0, 0.0, 0.0};
    rings.show(renderer, 60.0, 3.0, centre);
    // Seen obliquely, so the three rings cross one another on the screen.
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(0.0, 0.0, 0.0);
    camera->SetPosition(180.0, -260.0, 150.0);
    camera->SetViewUp(0.0, 0.0, 1.0);
    renderer->ResetCameraClippingRange();
    test::RenderCounter renders(view.renderWindow());
    view.update();
    ASSERT_TRUE(test::waitUntil([&]() { return renders.count > 0; }, 10000));
    QTest::qWait(200);

    const QSize device = view.deviceSize();
    std::vector<std::array<int, 2>> pixels;
    for (int x = 1; x < device.width(); x += 9)
        for (int y = 2; y < device.height(); y += 11)
            pixels.push_back({x, y});
    const int before = renders.count;
    std::vector<int> picked;
    for (const auto& pixel : pixels)
        picked.push_back(rings.pick(pixel[0], pixel[1], renderer));
    EXPECT_EQ(renders.count, before) << "picking drew the window";

    std::set<int> seen;
    int differing = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const int drawn = drawnRingAt(pixels[i][0], pixels[i][1], renderer);
        seen.insert(drawn);
        if (picked[i] != drawn && ++differing <= 5)
            ADD_FAILURE() << "at (" << pixels[i][0] << ", " << pixels[i][1] << ") picked " << picked[i] << ", drawn "
                          << drawn;
    }
    EXPECT_EQ(differing, 0) << "of " << pixels.size() << " pointer positions";
    EXPECT_EQ(seen, (std::set<int>{-1, 0, 1, 2})) << "every ring and the background are under some pixel";
}
