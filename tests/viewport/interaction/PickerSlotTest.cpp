/*
 * Checks the limits of the pick locator cache and the fallback for timing values read from the
 * environment. The first test feeds PickerSlot meshes around the size threshold, then more meshes
 * than it may keep, and finally releases one to see its locator dropped. The second passes
 * environment strings through Qt's integer conversion into intervalOrDefault.
 */
#include "viewport/PickerSlot.h"

#include "viewport/InputTiming.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <vtkPlaneSource.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

using namespace fendral;
using namespace fendral::viewport;

namespace {

// Gives xCells times yCells quads in a dataset of its own, so each call counts as a new mesh.
vtkSmartPointer<vtkPolyData> gridOfCells(int xCells, int yCells)
{
    auto plane = vtkSmartPointer<vtkPlaneSource>::New();
    plane->SetXResolution(xCells);
    plane->SetYResolution(yCells);
    plane->Update();
    vtkSmartPointer<vtkPolyData> copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(plane->GetOutput());
    return copy;
}

} // namespace

TEST(PickerSlot, LocatorsStartAt4096CellsAndKeepTheEightLatestMeshes)
{
    PickerSlot slot(0.005);
    slot.picker();
    // 4095 x 1 cells is one short of the threshold; the 64 x 64 grids below have exactly 4096.
    auto small = gridOfCells(4095, 1);
    slot.updatePickLocator(small);
    EXPECT_EQ(slot.locatorCount(), 0u);

    std::vector<vtkSmartPointer<vtkPolyData>> meshes;
    for (int i = 0; i < 9; ++i) {
        meshes.push_back(gridOfCells(64, 64));
        slot.updatePickLocator(meshes.back());
    }
    EXPECT_EQ(slot.locatorCount(), PickerSlot::kMaxLocators);
    EXPECT_FALSE(slot.hasLocatorFor(meshes.front())) << "the ninth mesh evicts the first";
    EXPECT_TRUE(slot.hasLocatorFor(meshes.back()));

    meshes[1] = nullptr; // the mesh is gone; only its locator still refers to it
    slot.updatePickLocator(meshes[2]);
    // The cache held meshes 1 to 8. The update for mesh 2 also clears out the entry whose mesh is
    // gone, so one fewer remains.
    EXPECT_EQ(slot.locatorCount(), PickerSlot::kMaxLocators - 1);
}

TEST(InputTiming, NonPositiveOrNonNumericEnvironmentValuesGiveTheDefaults)
{
    qputenv("FENDRAL_TEST_INTERVAL", QByteArray("abc"));
    // Qt's conversion returns 0 for text that is no number, so "abc" takes the same path as "0".
    EXPECT_EQ(input_timing::intervalOrDefault(qEnvironmentVariableIntValue("FENDRAL_TEST_INTERVAL"), 4), 4);
    qputenv("FENDRAL_TEST_INTERVAL", QByteArray("0"));
    EXPECT_EQ(input_timing::intervalOrDefault(qEnvironmentVariableIntValue("FENDRAL_TEST_INTERVAL"), 4), 4);
    qputenv("FENDRAL_TEST_INTERVAL", QByteArray("-5"));
    EXPECT_EQ(input_timing::intervalOrDefault(qEnvironmentVariableIntValue("FENDRAL_TEST_INTERVAL"), 16), 16);
    qputenv("FENDRAL_TEST_INTERVAL", QByteArray("9"));
    EXPECT_EQ(input_timing::intervalOrDefault(qEnvironmentVariableIntValue("FENDRAL_TEST_INTERVAL"), 16), 9);
    qunsetenv("FENDRAL_TEST_INTERVAL");
}
